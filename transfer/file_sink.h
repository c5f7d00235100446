#pragma once
// FileSink: writes a body into a temporary file and puts it in place of the
// target only when the whole transfer succeeded and every validator agrees.
// On failure, or when the sink is destroyed uncommitted, the temporary file
// is removed and the target stays as it was. One thread uses a sink.

#include <cstdio>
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

    // Closes the temporary file and, when everything was written and every
    // validator accepts the body, renames it over the target. False (and
    // the temporary file removed) otherwise.
    bool commit();
    // Closes and removes the temporary file.
    void discard();

    const std::string& targetPath() const { return m_targetPath; }

private:
    bool close();

    std::string m_targetPath;
    std::string m_temporaryPath;
    platform::Env& m_env;
    std::FILE* m_file = nullptr;
    bool m_writeFailed = false;
    std::vector<Validator*> m_validators;
};

}  // namespace transfer
