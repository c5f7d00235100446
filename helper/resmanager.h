#pragma once
// ResManager: turns parsed resource requests into replies. Answers from the
// res/ cache when the cached copy is current, otherwise queues a download for
// the worker threads, and writes every reply on the main thread. It also
// decides when the server ends: no "loader" running and no download queued.

#include <string>

class INetSocket;

class ResManager {
public:
    static ResManager& instance();

    // Starts the workers and loads the version store; the load's result.
    bool init();
    // Queues one parsed request; never writes a reply itself.
    void request(INetSocket* pSocket, std::string strCommand, std::string strName,
                 std::string strURL, std::string strVersion);
    // Once per pass of the main loop: stop check, replies, parked requests.
    void update();
    void addSocket(INetSocket* pSocket);
    void removeSocket(INetSocket* pSocket);
    // Stops and joins the workers.
    void release();

private:
    ResManager();
    ~ResManager();
    ResManager(const ResManager&) = delete;
    ResManager& operator=(const ResManager&) = delete;
};
