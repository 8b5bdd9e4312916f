/*
 * Creates a provider's element on first use, rebuilds it when something it watched changes, and
 * tears everything down with the container. A change tells listeners first, then rebuilds
 * dependents, whose own changes spread the same way. Building records the edges between elements,
 * so a rebuild drops the old ones beforehand.
 */
#include "platform/runtime/providers.h"

#include <algorithm>
#include <stdexcept>

namespace zentik {

namespace detail {

void Element::runDisposers() {
  auto fns = std::move(disposers);
  disposers.clear();
  for (auto& fn : fns) fn();
}

void Element::notifyChanged() {
  if (container->_disposing) return;
  // Listeners first, then dependents.
  listeners.notify();
  // Copied because a rebuild erases its element from this set and watching again puts it back.
  auto deps = dependents;
  for (Element* d : deps) d->rebuild();
}

void Element::rebuild() {
  if (building) throw std::logic_error("provider " + name + " depends on itself");
  runDisposers();
  for (Element* dep : dependencies) dep->dependents.erase(this);
  dependencies.clear();
  building = true;
  bool changed = false;
  try {
    changed = build(*ref);
  } catch (...) {
    building = false;
    throw;
  }
  building = false;
  if (changed) notifyChanged();
}

}  // namespace detail

ProviderContainer::ProviderContainer(std::vector<Override> overrides) {
  for (auto& o : overrides) _overrides.emplace(o.provider, std::move(o));
}

ProviderContainer::~ProviderContainer() {
  _disposing = true;
  // Elements are listed as their creation finished, so if B watched A while being created the list
  // is A, B and B's disposers run first.
  for (auto it = _order.rbegin(); it != _order.rend(); ++it) (*it)->runDisposers();
  for (auto* e : _order) {
    e->listeners.clear();
    if (e->detach) e->detach();
  }
}

detail::Element& ProviderContainer::elementFor(const ProviderBase& p,
                                               const std::function<void(detail::Element&)>& init) {
  auto it = _elements.find(&p);
  if (it != _elements.end()) {
    if (it->second->building) throw std::logic_error("provider " + p.name() + " depends on itself");
    return *it->second;
  }
  if (_disposing) throw std::logic_error("provider " + p.name() + " read while the container is disposed");
  auto owned = std::make_unique<detail::Element>();
  detail::Element& e = *owned;
  e.container = this;
  e.name = p.name();
  e.ref = std::make_unique<Ref>(*this, e);
  init(e);
  // Stored before it is built, so a creation that reaches its own provider again finds the
  // building flag and throws instead of recursing.
  _elements.emplace(&p, std::move(owned));
  e.building = true;
  try {
    e.build(*e.ref);
  } catch (...) {
    // A failed creation is not kept: the next use tries again.
    e.runDisposers();
    for (auto* dep : e.dependencies) dep->dependents.erase(&e);
    _elements.erase(&p);
    throw;
  }
  e.building = false;
  _order.push_back(&e);
  return e;
}

}  // namespace zentik
