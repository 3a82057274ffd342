#pragma once
// The base of nearly every client window, shown as an MDI child or as a modal dialog: its texts
// come from the caption file each time it is shown, Enter moves to the next field, F1 opens the
// help file and Ctrl+F1 the caption editor for the window.
#include <QDialog>

class QAction;
class QComboBox;
class QMdiArea;
class QMdiSubWindow;
class QTabBar;

namespace kv {

// The dynamic property the window of a numbered command carries its command number in.
inline constexpr char CommandTagProperty[] = "Tag";

class TFrmBase : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBase(QWidget* parent = nullptr);
    ~TFrmBase() override;

    // Applies (or in capture mode records) the captions and fills the marked combo boxes.
    void ApplyCaptions();
    void FillBaseTypeCombo(QComboBox& combo);
    void ApplyTabCaptions(QTabBar& tabs, const QString& section);

    void HelpExecute();
    // The caption editor for this window's section, then the captions again.
    void ctrlF1Execute();

    // Actions for derived windows to bind (Ctrl+Enter mostly to OK, Ctrl+P to print, Ctrl+N to
    // New); they do nothing here.
    QAction* ctrlEnter() const { return m_ctrlEnter; }
    QAction* ctrlP() const { return m_ctrlP; }
    QAction* CtrlN() const { return m_ctrlN; }

    // Shows the window as a child of area and returns its sub-window.
    QMdiSubWindow* showInMdiArea(QMdiArea& area);
    // The sub-window holding this window, or null when it is not an MDI child.
    QMdiSubWindow* mdiSubWindow() const;
    // Its showing threw part-way (a lost connection, say): as an MDI child it is on its way out.
    bool openingFailed() const { return m_openingFailed; }
    // A window that takes the main window's whole work area (the list windows, the room board):
    // as the active MDI child it is maximised and the main window's navigation panel is hidden.
    void setFillsWorkArea(bool fills) { m_fillsWorkArea = fills; }
    bool fillsWorkArea() const { return m_fillsWorkArea; }

    // Enter was pressed with focus on a field of this window (not in a grid, a multi-line editor
    // or on a push button). Moves to the next field; a window that gives Enter another meaning
    // for some field overrides it. True when the key was used.
    virtual bool enterPressed(QWidget* focus);

protected:
    // Runs each time the window is shown; a derived window's override calls this first.
    virtual void FormShow();

    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // An MDI child closes its sub-window instead of hiding inside it.
    void done(int result) override;

private:
    QAction* addShortcutAction(const QString& name, const QList<QKeySequence>& keys);

    QAction* m_help = nullptr;
    QAction* m_ctrlF1 = nullptr;
    QAction* m_ctrlEnter = nullptr;
    QAction* m_ctrlP = nullptr;
    QAction* m_ctrlN = nullptr;
    bool m_fillsWorkArea = false;
    bool m_openingFailed = false;
};

} // namespace kv
