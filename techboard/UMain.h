#pragma once
// KVTech's main window, the whole technician board: the branch's technicians by state on the left,
// the services waiting for a technician (yellow) above those running (green) on the right, the
// technician box for codes and room shortcuts, and the clock that reads the board again about
// every five minutes. It connects as KVDesk does, but asks for no login at start: only options
// and technician cards need a system operator. A lost connection ends it.
#include "framework/shell/ProgramMainWindow.h"
#include "techboard/ServiceBoard.h"
#include "techboard/TechnicianCards.h"

class QLineEdit;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;

namespace kv {

class DataLabel;
class TDM;

namespace techboard {

class TileButton;

class TFrmMain : public ProgramMainWindow {
    Q_OBJECT
public:
    // Devices the program's main supplies.
    using Seams = CardReaderSeams;

    explicit TFrmMain(TDM& dm, QWidget* parent = nullptr);
    ~TFrmMain() override;

    Seams& seams() { return m_seams; }
    ServiceBoard& board() { return m_board; }
    TechnicianCards& cards() { return m_cards; }

    // A system operator logs in; the operator panel shows who.
    bool Login();

    // ---- the clock -----------------------------------------------------------------------------------
    // One tick: the clock, the focus back in the technician box, and the reloads the cycle asks for.
    void Timer1Timer() override;

    // ---- the board -----------------------------------------------------------------------------------
    // Reads everything again: technicians of every state, every technician's tiles ("消费内容").
    void reloadBoard();
    // Shows what the board read last: the technician list and the tiles.
    void showBoard();
    // The tiles as buttons, in order.
    QList<TileButton*> waitingTiles() const { return tilesOf(m_waitingBox); }
    QList<TileButton*> runningTiles() const { return tilesOf(m_runningBox); }
    // A click on a tile.
    void startService(qint64 lineId);
    void endService(qint64 lineId, const QString& employeeId);
    // The technician box: Enter, and the find button.
    QLineEdit* technicianBox() const { return m_technicianBox; }
    void technicianEntered();
    void findTechnicianServices();
    // A page of tiles up (-1) or down (+1) in a box.
    void pageTiles(QScrollArea* box, int direction);
    // The text of the status bar's note: what failed last.
    QString statusNote() const;

    // ---- the technician list -------------------------------------------------------------------------
    // 0 large icons, 1 small icons, 2 list, 3 report.
    void setViewMode(int mode);
    int viewMode() const { return m_viewMode; }
    // The technicians of the state of tag 0-3, or all.
    void showTechnicians(int stateTag);
    // One row per technician: caption, code, name, state, sex; the picture by state.
    QListWidget* technicianIcons() const { return m_icons; }
    QTreeWidget* technicianReport() const { return m_report; }
    // The code of the selected technician; empty when none is.
    QString selectedTechnician() const;
    void selectTechnician(const QString& employeeId);
    // Double click: a card for the selected technician.
    void writeCardForSelected();

    // ---- the rest ------------------------------------------------------------------------------------
    // "系统参数": a system operator logs in, then the options window.
    void openOptions();
    void RefreshMarquee();

protected:
    const CardReaderSeams& cardReaderSeams() const override { return m_seams; }
    // The folder of the members' photos.
    bool afterConnect() override;
    // The board is read at the clock's first tick.
    void beforeClock() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTechnicianSide();
    QWidget* buildServiceSide();
    QWidget* buildCommandBar();
    void buildStatusBar();
    QScrollArea* buildTileBox(const char* name, int rows, int colourValue);
    void showTechnicianList();
    void buildTiles(QScrollArea* box, const QList<ServiceLine>& lines, bool waiting);
    void layoutTiles(QScrollArea* box);
    static QList<TileButton*> tilesOf(const QScrollArea* box);
    void afterAction(ServiceBoard::Outcome outcome);

    Seams m_seams;
    ServiceBoard m_board;
    TechnicianCards m_cards;

    QStackedWidget* m_views = nullptr;
    QListWidget* m_icons = nullptr;
    QTreeWidget* m_report = nullptr;
    int m_viewMode = 0;
    QLineEdit* m_technicianBox = nullptr;
    QScrollArea* m_waitingBox = nullptr;
    QScrollArea* m_runningBox = nullptr;
    DataLabel* m_clockPanel = nullptr;
    DataLabel* m_connectionPanel = nullptr;
    DataLabel* m_operatorPanel = nullptr;
    DataLabel* m_marquee = nullptr;
    DataLabel* m_note = nullptr;
};

} // namespace techboard
} // namespace kv
