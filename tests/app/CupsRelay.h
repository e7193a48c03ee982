#pragma once

// A loopback relay between this process's CUPS client and a test's cupsd: every byte goes through
// as it came, and the first time the client has sent a marker (an attribute's name, the start of a
// document) the relay runs an action of the test before those bytes go on. So a test can delete a
// queue, or stop the server, at one chosen step of a job being sent.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class CupsRelay {
public:
    // What the relay does once the action has run: go on relaying; end the connections open then
    // (those bytes go nowhere) and relay new ones; or end them and refuse every new one, as a server
    // that is gone does.
    enum class Then { Relay, Cut, Refuse };

    // When the action runs: before the bytes that hold the marker go on, or before the server's
    // first answer after them.
    enum class At { Marker, Answer };

    // Relays to the server on the loopback port `serverPort`; `action` runs on the relay's thread.
    CupsRelay(int serverPort, QByteArray marker, std::function<void()> action, Then then, At at = At::Marker);
    ~CupsRelay();
    CupsRelay(const CupsRelay&) = delete;
    CupsRelay& operator=(const CupsRelay&) = delete;

    // "127.0.0.1:port", for cupsSetServer; empty when the relay could not listen.
    QString address() const;
    // The marker was seen and the action has run.
    bool acted() const { return m_acted.load(std::memory_order_acquire); }

private:
    void run();

    int m_serverPort = 0;
    QByteArray m_marker;
    std::function<void()> m_action;
    Then m_then = Then::Relay;
    At m_at = At::Marker;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_acted{false};
    std::thread m_thread;
};

// Whether nothing listens on the loopback port any more, waiting up to `ms` for it.
bool portClosed(int port, int ms);
