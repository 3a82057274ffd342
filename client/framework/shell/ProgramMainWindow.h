#pragma once
// What the main windows of KVDesk and KVTech share: the session object of the run (golPub) with
// its exception handler and its connection to KVServer, the one start sequence, and the end of the
// run. The start applies the skin and the captions, reaches the server and names the product and
// its version in the title, loads the company, the dictionaries and starts the clock, then opens
// the card reader; each program adds its own steps where the sequence offers them. A failed start
// or a lost connection ends the program; the operator's close asks 0007 first. The window is
// always maximised.
#include "framework/connection/ServerConnection.h"
#include "framework/session/ExceptionHandler.h"
#include "framework/session/UCanYinPublic.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QCheckBox;
class QTimer;

namespace kv {

class DataLabel;
class TDM;

class ProgramMainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The card reader of the workstation options, supplied by the program's main.
    struct CardReaderSeams {
        std::function<int(int port)> openCardReader;   // returns the handle, > 0 when open
        std::function<void(int handle)> closeCardReader;
    };

    ~ProgramMainWindow() override;

    TCanYinPublic& session() { return *m_session; }
    TDM& dm() { return m_dm; }
    ExceptionHandler& exceptionHandler() { return m_exceptionHandler; }
    ServerConnection& connection() { return *m_connection; }
    const ServerConnection& connection() const { return *m_connection; }

    // The start sequence; false when it failed and the program is ending.
    bool FormShow();
    // Ends the program without asking: the clock stops, the card reader and the connection are
    // released, ended() is emitted and the window closes.
    void Shutdown();
    bool isEnding() const { return m_ending; }

    // The clock: a tick a second once the start has loaded the company.
    QTimer* Timer1() const { return m_timer1; }
    virtual void Timer1Timer() = 0;

    // The window's captions; once connected the title names the product and its version and
    // captions do not replace it.
    virtual void ApplyCaptions();
    // The caption editor for the window, then the captions again.
    void ctrlF1Execute();

    // The status bar's text of the connection.
    QString connectionStatus() const;
    // The status bar's skin box: ticked, the skin is applied and remembered as ClientSkin.
    QCheckBox* skinBox() const { return m_skinBox; }

signals:
    // The program is ending; the event loop should stop.
    void ended();

protected:
    // The title once connected (product and version); empty before.
    const QString& programTitle() const { return m_title; }
    ProgramMainWindow(TDM& dm, SessionFiles files, QWidget* parent);

    virtual const CardReaderSeams& cardReaderSeams() const = 0;

    // The program's own steps of the start, in this order: once the server is reached and the
    // title names it (false ends the start), once the company is loaded, and once the clock runs.
    virtual bool afterConnect() { return true; }
    virtual void beforeClock() {}
    virtual void afterClock() {}
    // The operator confirmed closing the program.
    virtual void beforeClose() {}

    // The status bar's parts both programs show, for the program to place.
    QCheckBox* makeSkinBox();
    void showConnectionStatusIn(DataLabel* panel);

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool runStartSequence();
    void useSkin(bool on);
    void releaseDevices();

    TDM& m_dm;
    std::unique_ptr<TCanYinPublic> m_session;
    ExceptionHandler m_exceptionHandler;
    ServerConnection* m_connection = nullptr;
    QTimer* m_timer1 = nullptr;
    QCheckBox* m_skinBox = nullptr;
    DataLabel* m_connectionPanel = nullptr;
    QString m_title;
    bool m_ending = false;
};

} // namespace kv
