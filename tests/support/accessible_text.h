#pragma once
// Reading a window the way assistive technology does: through Qt's
// accessibility interface, by the names and values its elements announce.

#include <QAccessible>
#include <QString>
#include <QWidget>
#include <functional>

namespace zentik::testing {

// The first element under `widget` (itself included) that `match` accepts.
inline QAccessibleInterface* findAccessible(QWidget* widget,
                                            const std::function<bool(QAccessibleInterface*)>& match) {
  std::function<QAccessibleInterface*(QAccessibleInterface*)> search = [&](QAccessibleInterface* node) {
    if (!node) return static_cast<QAccessibleInterface*>(nullptr);
    if (match(node)) return node;
    for (int i = 0; i < node->childCount(); ++i) {
      if (auto* found = search(node->child(i))) return found;
    }
    return static_cast<QAccessibleInterface*>(nullptr);
  };
  return search(QAccessible::queryAccessibleInterface(widget));
}

// Whether some element under `widget` announces `text` in its name or value.
inline bool announces(QWidget* widget, const QString& text) {
  return findAccessible(widget, [&](QAccessibleInterface* node) {
    return node->text(QAccessible::Name).contains(text) || node->text(QAccessible::Value).contains(text);
  });
}

// The element named exactly `name`.
inline QAccessibleInterface* findNamed(QWidget* widget, const QString& name) {
  return findAccessible(widget, [&](QAccessibleInterface* node) { return node->text(QAccessible::Name) == name; });
}

}  // namespace zentik::testing
