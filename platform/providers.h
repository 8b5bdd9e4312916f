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

#include <any>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/future.h"

namespace zentik {

class ProviderContainer;
class Ref;

namespace detail {

struct ProviderListener {
  bool active = true;
  std::function<void()> onChange;
};

struct Element {
  ProviderContainer* container = nullptr;
  std::any value;                     // a plain provider's value, or the notifier
  std::function<bool(Ref&)> build;    // (re)builds; returns whether the value changed
  std::vector<std::function<void()>> disposers;
  std::set<Element*> dependencies;
  std::set<Element*> dependents;
  std::vector<std::shared_ptr<ProviderListener>> listeners;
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
  explicit ProviderBase(std::string name) : name_(std::move(name)) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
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
  Provider(std::string name, Create create) : ProviderBase(std::move(name)), create_(std::move(create)) {}

  Override overrideWithValue(T value) const {
    return Override{this, [value](Ref&) { return std::any(value); }};
  }
  Override overrideWith(Create create) const {
    return Override{this, [create](Ref& ref) { return std::any(create(ref)); }};
  }
  const Create& create() const { return create_; }

 private:
  Create create_;
};

template <class S>
class Notifier {
 public:
  using State = S;
  virtual ~Notifier() = default;

  // Produces the initial state; runs again when a watched provider changes.
  virtual S build() = 0;

  const S& state() const { return *state_; }

  // False once the container that created this notifier has been destroyed.
  bool mounted() const { return !detached_; }

 protected:
  // Replaces the state whole and tells listeners and dependents; does
  // nothing once the container has gone.
  void setState(S s) {
    if (detached_) return;
    if (!state_) {
      state_.emplace(std::move(s));
      return;
    }
    const bool changed = detail::statesDiffer(*state_, s);
    state_ = std::move(s);
    if (changed && element_ && !inBuild_) element_->notifyChanged();
  }
  // The container's side; throws StateError once the container has gone.
  Ref& ref() {
    if (detached_) throw StateError("the notifier's provider scope has been destroyed");
    return *ref_;
  }

 private:
  template <class N>
  friend class NotifierProvider;
  friend class ProviderContainer;
  std::optional<S> state_;
  Ref* ref_ = nullptr;
  detail::Element* element_ = nullptr;
  bool inBuild_ = false;
  bool detached_ = false;
};

template <class N>
class NotifierProvider : public ProviderBase {
 public:
  using State = typename N::State;
  using Create = std::function<std::shared_ptr<N>()>;
  explicit NotifierProvider(std::string name, Create create = [] { return std::make_shared<N>(); })
      : ProviderBase(std::move(name)), create_(std::move(create)) {}

  Override overrideWith(Create create) const {
    return Override{this, [create](Ref&) { return std::any(std::shared_ptr<N>(create())); }};
  }
  const Create& create() const { return create_; }

 private:
  Create create_;
};

// A handle on a listen; cancel() stops it.
class ProviderSubscription {
 public:
  ProviderSubscription() = default;
  explicit ProviderSubscription(std::shared_ptr<detail::ProviderListener> l) : l_(std::move(l)) {}
  void cancel() {
    if (l_) l_->active = false;
  }

 private:
  std::shared_ptr<detail::ProviderListener> l_;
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
  ProviderSubscription listen(const P& p, Callback onChange) {
    return listenSelected(p, [](const auto& v) { return v; }, std::move(onChange));
  }

  // Calls onChange(previous, next) whenever the selected part of the value
  // changes (compared with ==).
  template <class P, class Selector, class Callback>
  ProviderSubscription listenSelected(const P& p, Selector select, Callback onChange) {
    detail::Element& e = element(p);
    auto current = [this, &p] { return currentValue(p); };
    using Sel = std::decay_t<decltype(select(current()))>;
    auto last = std::make_shared<Sel>(select(current()));
    auto l = std::make_shared<detail::ProviderListener>();
    l->onChange = [current, select, onChange, last]() mutable {
      Sel next = select(current());
      if (!detail::statesDiffer(*last, next)) return;
      Sel prev = std::exchange(*last, next);
      onChange(prev, next);
    };
    e.listeners.push_back(l);
    return ProviderSubscription(l);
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
          n->ref_ = &ref;
          n->element_ = &e;
          e.value = n;
          e.detach = [weak = std::weak_ptr<N>(n)] {
            if (auto held = weak.lock()) {
              held->ref_ = nullptr;
              held->element_ = nullptr;
              held->detached_ = true;
            }
          };
        }
        auto n = std::any_cast<std::shared_ptr<N>>(e.value);
        std::optional<typename N::State> before = n->state_;
        n->inBuild_ = true;
        try {
          auto s = n->build();
          n->inBuild_ = false;
          n->state_ = std::move(s);
        } catch (...) {
          n->inBuild_ = false;
          throw;
        }
        return !before || detail::statesDiffer(*before, *n->state_);
      };
    });
  }

  template <class N>
  std::shared_ptr<N> notifierOf(const NotifierProvider<N>& p) {
    return std::any_cast<std::shared_ptr<N>>(element(p).value);
  }

  detail::Element& elementFor(const ProviderBase& p, const std::function<void(detail::Element&)>& init);
  const Override* overrideOf(const ProviderBase& p) const {
    auto it = overrides_.find(&p);
    return it == overrides_.end() ? nullptr : &it->second;
  }

  std::map<const ProviderBase*, Override> overrides_;
  std::map<const ProviderBase*, std::unique_ptr<detail::Element>> elements_;
  std::vector<detail::Element*> order_;  // in the order their creation finished
  bool disposing_ = false;
};

// What a provider's creation (or a notifier's build) sees of its container.
class Ref {
 public:
  Ref(ProviderContainer& c, detail::Element& e) : container_(c), element_(e) {}

  template <class P>
  auto watch(const P& p) {
    detail::Element& dep = container_.element(p);
    element_.dependencies.insert(&dep);
    dep.dependents.insert(&element_);
    return container_.read(p);
  }
  template <class P>
  auto read(const P& p) {
    return container_.read(p);
  }
  template <class N>
  std::shared_ptr<N> readNotifier(const NotifierProvider<N>& p) {
    return container_.readNotifier(p);
  }
  template <class P, class Callback>
  ProviderSubscription listen(const P& p, Callback cb) {
    return container_.listen(p, std::move(cb));
  }
  // Runs `fn` when the provider is disposed or before it is built again.
  void onDispose(std::function<void()> fn) { element_.disposers.push_back(std::move(fn)); }
  ProviderContainer& container() { return container_; }

 private:
  ProviderContainer& container_;
  detail::Element& element_;
};

}  // namespace zentik
