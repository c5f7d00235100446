#pragma once
// FileSink: writes a body into a temporary file and puts it in place of the
// target only when the whole transfer succeeded and every validator agrees.
// On failure, or when the sink is destroyed uncommitted, the temporary file
// is removed and the target stays as it was. One thread uses a sink.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "transfer/sink.h"

namespace transfer {

class FileSink final : public Sink {
public:
    FileSink(std::string targetPath, std::string temporaryPath,
             platform::Env& env = platform::Env::get());
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Creates (or empties) the temporary file; false when it cannot.
    bool open();
    // Fed every piece written; not owned, must outlive the sink's use.
    void addValidator(Validator& validator) { m_validators.push_back(&validator); }

    bool write(const char* data, std::size_t size) override;

    // complete(), then putInPlace(): the usual end of a successful transfer.
    bool commit();

    // The two steps of commit, for a caller that puts the file in place
    // together with work of its own. complete() closes the temporary file;
    // true when everything was written and every validator accepts the
    // body, and the file then waits for putInPlace() (or discard()). False,
    // and the temporary file removed, otherwise.
    bool complete();
    // Renames the completed temporary file over the target; on failure the
    // temporary file is removed.
    platform::Status putInPlace();

    // Closes and removes the temporary file, whatever state it is in.
    void discard();
    // The caller moved the completed file into place itself (with work of
    // its own around the move): nothing is left to remove.
    void notePlaced() { m_completed = false; }

    const std::string& targetPath() const { return m_targetPath; }
    // A write (or the close that flushes it) failed because the disk or the
    // user's quota is full: trying the same transfer again at once would
    // only pull the same bytes over the network to fail the same way.
    bool diskFull() const { return m_diskFull; }
    // complete() found the whole body written and a validator refused it:
    // the server sent other bytes than expected, and a second transfer
    // would bring the same ones.
    bool refused() const { return m_refused; }

private:
    bool close();

    std::string m_targetPath;
    std::string m_temporaryPath;
    platform::Env& m_env;
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    std::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;  // the stream's, while it is open
    bool m_completed = false;          // a closed, accepted temporary file waits
    bool m_writeFailed = false;
    bool m_diskFull = false;
    bool m_refused = false;
    std::vector<Validator*> m_validators;
};

}  // namespace transfer
