#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class VedudedApp;

// The program's three menus (application, Script, Rhythm) built from the current language.
// Where the desktop has a global menu bar they sit in a parentless QMenuBar; elsewhere the window
// has no title bar, so the same menus open from a right-click and their shortcuts live on the window.
class MainMenu : public QObject {
    Q_OBJECT
public:
    MainMenu(VedudedApp* app, QWidget* window, QObject* parent = nullptr);
    ~MainMenu() override;

    // Drops the previous menus and builds them again from the catalog.
    void rebuild();

    // The three menus in order: application, Script, Rhythm.
    QList<QMenu*> menus() const { return m_menus; }
    // Every item's action, separators excluded, in menu order.
    QList<QAction*> itemActions() const;
    // The global menu bar, or null where the menus open from the window instead.
    QMenuBar* menuBar() const { return m_menuBar; }
    // The right-click menu holding the three menus as submenus.
    QMenu* contextMenu() const { return m_contextMenu; }

    void popup(const QPoint& globalPos);
    // The window whose shortcuts carry the items (null: built before the window existed).
    QWidget* window() const { return m_window; }

    static bool usesGlobalMenuBar();

private:
    void clear();

    VedudedApp* m_app;
    QPointer<QWidget> m_window;
    QList<QMenu*> m_menus;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_contextMenu = nullptr;
};
