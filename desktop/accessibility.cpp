/*
 * Tells assistive technology what the application's own widgets are and what can be done with
 * them. install_accessibility registers describe with Qt, which calls it when it needs an
 * interface for an object; describe picks an adapter by type or object name. The adapters keep no
 * state of their own and ask the widget at each call, so after a text change announce only has to
 * send an event.
 */
#include "desktop/accessibility.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

#include "desktop/thumbnail_label.hpp"
#include "desktop/window.hpp"

namespace zantrel {

namespace {

inline constexpr const char* STATUS_NAME = "status";

// The status line: a status bar named by its text.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        // A name set explicitly on the label wins over its text.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// A recent photo: a button whose press copies the photo and whose open action opens it.
class ThumbnailAccessible : public QAccessibleWidget {
public:
    explicit ThumbnailAccessible(ThumbnailLabel* label)
        : QAccessibleWidget(label, QAccessible::Button) {}

    QStringList actionNames() const override {
        // Each name listed here needs a branch in localizedActionName and doAction or must be
        // known to the base class, which handles the focus action.
        return {pressAction(), ThumbnailLabel::OPEN_ACTION, setFocusAction()};
    }
    QString localizedActionName(const QString& action) const override {
        if (action == pressAction()) return label()->copy_action_text();
        if (action == ThumbnailLabel::OPEN_ACTION) return label()->open_action_text();
        return QAccessibleWidget::localizedActionName(action);
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            label()->copy();
        else if (action == ThumbnailLabel::OPEN_ACTION)
            label()->open();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because the constructor accepts only a ThumbnailLabel.
    ThumbnailLabel* label() const { return static_cast<ThumbnailLabel*>(widget()); }
};

// The language picker: named after its caption (the toolkit names a drop-down after its
// current entry on Linux), its value the entry shown; its one child the list of entries.
class PickerAccessible : public QAccessibleWidget {
public:
    explicit PickerAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // The current entry is reported as the value, so the name stays free for the caption.
        // Without an accessible name on the box, the name falls back to the base class's answer.
        if (kind == QAccessible::Value) return box()->currentText();
        if (kind == QAccessible::Name && !box()->accessibleName().isEmpty())
            return box()->accessibleName();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        // Must agree with childCount and indexOfChild: the popup's view is child 0, and any other
        // index has no interface.
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return {showMenuAction(), pressAction(), setFocusAction()};
    }
    void doAction(const QString& action) override {
        // Showing the menu and pressing are the same thing for a drop-down, so clients that know
        // only one of the two actions can still open it.
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Returning null leaves the object to Qt's other factories, so ordinary widgets keep their
// standard description. Qt takes ownership of a returned interface. A QLabel gets the status bar
// role only if its object name equals STATUS_NAME, so renaming that label would silently drop the
// role.
QAccessibleInterface* describe(const QString& /*class_name*/, QObject* object) {
    if (auto* picker = dynamic_cast<CenteredComboBox*>(object)) return new PickerAccessible(picker);
    if (auto* window = dynamic_cast<MainWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    if (auto* thumbnail = dynamic_cast<ThumbnailLabel*>(object))
        return new ThumbnailAccessible(thumbnail);
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->objectName() == STATUS_NAME)
        return new StatusLineAccessible(label);
    return nullptr;
}

}  // namespace

void install_accessibility() {
    // A local static is initialised once, even with several threads, so repeated calls don't
    // register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(describe);
        return true;
    }();
    (void)installed;
}

// Call this after the widget's text has changed: a client that reacts by asking for the name gets
// whatever the widget holds at that moment.
void announce(QWidget* widget) {
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace zantrel
