#pragma once
// A small container of lazily created, shared objects ("providers").
//
// - A provider is a global constant; its object is created the first time it
//   is read, watched or listened to in a container, and kept until the
//   container is destroyed (losing every listener does not drop it).
// - `watch` inside a provider's creation makes it a dependent: when the
//   watched value changes, the dependent's disposal callbacks run and it is
//   built again (a notifier keeps its object; `build` runs again).
// - `read` gives the current value without a dependency.
// - `listen` calls back on every change, never for the initial value; with a
//   selector only when the selected part changes.
// - Disposal callbacks run only when the container is destroyed, newest
//   provider first.
// - Overrides given to the root container replace a provider's creation.
// - A notifier's new state notifies unless it equals the old one; state types
//   without operator== always notify.
// - A notifier may be held beyond its container (an operation kept by a view
//   or a shortcut). Once the container is gone, replacing its state does
//   nothing and `ref()` throws StateError: it never reaches back into the
//   container's freed memory.
// - A family (`ProviderFamily`) hands out one provider per key, the same one
//   for the same key for the whole run, so each key's object follows every
//   rule above on its own: `scoreboardProvider(3)` is lane 3's scoreboard,
//   created when first read and kept until its container goes.

#include <any>
#include <concepts>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/future.h"
#include "platform/runtime/listener_list.h"

namespace zentik {

class ProviderContainer;
class Ref;

namespace detail {

struct Element {
  ProviderContainer* container = nullptr;
  std::any value;                     // a plain provider's value, or the notifier
  std::function<bool(Ref&)> build;    // (re)builds; returns whether the value changed
  std::vector<std::function<void()>> disposers;
  std::set<Element*> dependencies;
  std::set<Element*> dependents;
  ListenerList<> listeners;
  std::unique_ptr<Ref> ref;
  // Cuts a notifier's ties to this element when the container goes.
  std::function<void()> detach;
  bool building = false;
  std::string name;

  void notifyChanged();
  void rebuild();
  void runDisposers();
};

template <class S>
bool statesDiffer(const S& a, const S& b) {
  if constexpr (std::equality_comparable<S>) {
    return !(a == b);
  } else {
    return true;
  }
}

}  // namespace detail

class ProviderBase {
 public:
  explicit ProviderBase(std::string name) : _name(std::move(name)) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;
  const std::string& name() const { return _name; }

 private:
  std::string _name;
};

// A replacement of one provider's creation in a root container.
struct Override {
  const ProviderBase* provider;
  std::function<std::any(Ref&)> create;
};

template <class T>
class Provider : public ProviderBase {
 public:
  using Value = T;
  using Create = std::function<T(Ref&)>;
  Provider(std::string name, Create create) : ProviderBase(std::move(name)), _create(std::move(create)) {}

  Override overrideWithValue(T value) const {
    return Override{this, [value](Ref&) { return std::any(value); }};
  }
  Override overrideWith(Create create) const {
    return Override{this, [create](Ref& ref) { return std::any(create(ref)); }};
  }
  const Create& create() const { return _create; }

 private:
  Create _create;
};

template <class S>
class Notifier {
 public:
  using State = S;
  virtual ~Notifier() = default;

  // Produces the initial state; runs again when a watched provider changes.
  virtual S build() = 0;

  const S& state() const { return *_state; }

  // False once the container that created this notifier has been destroyed.
  bool mounted() const { return !_detached; }

 protected:
  // Replaces the state whole and tells listeners and dependents; does
  // nothing once the container has gone.
  void setState(S s) {
    if (_detached) return;
    if (!_state) {
      _state.emplace(std::move(s));
      return;
    }
    const bool changed = detail::statesDiffer(*_state, s);
    _state = std::move(s);
    if (changed && _element && !_inBuild) _element->notifyChanged();
  }
  // The container's side; throws StateError once the container has gone.
  Ref& ref() {
    if (_detached) throw StateError("the notifier's provider scope has been destroyed");
    return *_ref;
  }

 private:
  template <class N>
  friend class NotifierProvider;
  friend class ProviderContainer;
  std::optional<S> _state;
  Ref* _ref = nullptr;
  detail::Element* _element = nullptr;
  bool _inBuild = false;
  bool _detached = false;
};

template <class N>
class NotifierProvider : public ProviderBase {
 public:
  using State = typename N::State;
  using Create = std::function<std::shared_ptr<N>()>;
  explicit NotifierProvider(std::string name, Create create = [] { return std::make_shared<N>(); })
      : ProviderBase(std::move(name)), _create(std::move(create)) {}

  Override overrideWith(Create create) const {
    return Override{this, [create](Ref&) { return std::any(std::shared_ptr<N>(create())); }};
  }
  const Create& create() const { return _create; }

 private:
  Create _create;
};

class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {});
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  template <class T>
  T read(const Provider<T>& p) {
    return std::any_cast<T>(element(p).value);
  }
  template <class N>
  typename N::State read(const NotifierProvider<N>& p) {
    return notifierOf(p)->state();
  }
  template <class N>
  std::shared_ptr<N> readNotifier(const NotifierProvider<N>& p) {
    return notifierOf(p);
  }

  template <class P, class Callback>
  Subscription listen(const P& p, Callback onChange) {
    return listenSelected(p, [](const auto& v) { return v; }, std::move(onChange));
  }

  // Calls onChange(previous, next) whenever the selected part of the value
  // changes (compared with ==).
  template <class P, class Selector, class Callback>
  Subscription listenSelected(const P& p, Selector select, Callback onChange) {
    detail::Element& e = element(p);
    auto current = [this, &p] { return currentValue(p); };
    using Sel = std::decay_t<decltype(select(current()))>;
    auto last = std::make_shared<Sel>(select(current()));
    return e.listeners.add([current, select, onChange, last]() mutable {
      Sel next = select(current());
      if (!detail::statesDiffer(*last, next)) return;
      Sel prev = std::exchange(*last, next);
      onChange(prev, next);
    });
  }

 private:
  friend class Ref;
  friend struct detail::Element;

  template <class T>
  T currentValue(const Provider<T>& p) {
    return read(p);
  }
  template <class N>
  typename N::State currentValue(const NotifierProvider<N>& p) {
    return read(p);
  }

  template <class T>
  detail::Element& element(const Provider<T>& p) {
    return elementFor(p, [this, &p](detail::Element& e) {
      e.build = [this, &p, &e](Ref& ref) {
        const Override* o = overrideOf(p);
        e.value = o ? o->create(ref) : std::any(p.create()(ref));
        return true;
      };
    });
  }

  template <class N>
  detail::Element& element(const NotifierProvider<N>& p) {
    return elementFor(p, [this, &p](detail::Element& e) {
      e.build = [this, &p, &e](Ref& ref) {
        if (!e.value.has_value()) {
          const Override* o = overrideOf(p);
          std::shared_ptr<N> n = o ? std::any_cast<std::shared_ptr<N>>(o->create(ref)) : p.create()();
          n->_ref = &ref;
          n->_element = &e;
          e.value = n;
          e.detach = [weak = std::weak_ptr<N>(n)] {
            if (auto held = weak.lock()) {
              held->_ref = nullptr;
              held->_element = nullptr;
              held->_detached = true;
            }
          };
        }
        auto n = std::any_cast<std::shared_ptr<N>>(e.value);
        std::optional<typename N::State> before = n->_state;
        n->_inBuild = true;
        try {
          auto s = n->build();
          n->_inBuild = false;
          n->_state = std::move(s);
        } catch (...) {
          n->_inBuild = false;
          throw;
        }
        return !before || detail::statesDiffer(*before, *n->_state);
      };
    });
  }

  template <class N>
  std::shared_ptr<N> notifierOf(const NotifierProvider<N>& p) {
    return std::any_cast<std::shared_ptr<N>>(element(p).value);
  }

  detail::Element& elementFor(const ProviderBase& p, const std::function<void(detail::Element&)>& init);
  const Override* overrideOf(const ProviderBase& p) const {
    auto it = _overrides.find(&p);
    return it == _overrides.end() ? nullptr : &it->second;
  }

  std::map<const ProviderBase*, Override> _overrides;
  std::map<const ProviderBase*, std::unique_ptr<detail::Element>> _elements;
  std::vector<detail::Element*> _order;  // in the order their creation finished
  bool _disposing = false;
};

// What a provider's creation (or a notifier's build) sees of its container.
class Ref {
 public:
  Ref(ProviderContainer& c, detail::Element& e) : _container(c), _element(e) {}

  template <class P>
  auto watch(const P& p) {
    detail::Element& dep = _container.element(p);
    _element.dependencies.insert(&dep);
    dep.dependents.insert(&_element);
    return _container.read(p);
  }
  template <class P>
  auto read(const P& p) {
    return _container.read(p);
  }
  template <class N>
  std::shared_ptr<N> readNotifier(const NotifierProvider<N>& p) {
    return _container.readNotifier(p);
  }
  template <class P, class Callback>
  Subscription listen(const P& p, Callback cb) {
    return _container.listen(p, std::move(cb));
  }
  // Runs `fn` when the provider is disposed or before it is built again.
  void onDispose(std::function<void()> fn) { _element.disposers.push_back(std::move(fn)); }
  ProviderContainer& container() { return _container; }

 private:
  ProviderContainer& _container;
  detail::Element& _element;
};

// One provider per key, made on first use and kept for the run (the
// providers are constants that containers tell apart by address). `Make`
// gets the member's name ("scoreboardProvider(3)") and its key.
template <class Key, class P>
class ProviderFamily {
 public:
  using Make = std::function<std::unique_ptr<P>(std::string name, const Key& key)>;
  ProviderFamily(std::string name, Make make) : _name(std::move(name)), _make(std::move(make)) {}
  ProviderFamily(const ProviderFamily&) = delete;
  ProviderFamily& operator=(const ProviderFamily&) = delete;

  const P& operator()(const Key& key) const {
    std::lock_guard lock(_mutex);
    std::unique_ptr<P>& member = _members[key];
    if (!member) {
      std::ostringstream name;
      name << _name << "(" << key << ")";
      member = _make(name.str(), key);
    }
    return *member;
  }

 private:
  std::string _name;
  Make _make;
  mutable std::mutex _mutex;
  mutable std::map<Key, std::unique_ptr<P>> _members;
};

// A family of plain providers whose creation takes the key.
template <class Key, class T>
ProviderFamily<Key, Provider<T>> providerFamily(std::string name, std::function<T(Ref&, const Key&)> create) {
  return ProviderFamily<Key, Provider<T>>(std::move(name), [create](std::string member, const Key& key) {
    return std::make_unique<Provider<T>>(std::move(member), [create, key](Ref& ref) { return create(ref, key); });
  });
}

// A family of notifiers constructed with their key: N(key).
template <class Key, class N>
ProviderFamily<Key, NotifierProvider<N>> notifierFamily(std::string name) {
  return ProviderFamily<Key, NotifierProvider<N>>(std::move(name), [](std::string member, const Key& key) {
    return std::make_unique<NotifierProvider<N>>(std::move(member), [key] { return std::make_shared<N>(key); });
  });
}

}  // namespace zentik
