#pragma once
// CIni: an in-memory copy of one INI file (the platform file, "update.ini").
// Sections and keys are kept in maps ordered byte-wise, so a key's position
// within its section follows the sorted key order, not the file order.
#include <map>
#include <optional>
#include <string>

class CIni {
public:
    using Keys = std::map<std::string, std::string>;
    using Sections = std::map<std::string, Keys>;

    // Loads the file at once; a file that cannot be opened gives an empty
    // object.
    explicit CIni(const std::string& strFileName);
    virtual ~CIni();

    // Parses the text of an INI file as it would be read from disk.
    static Sections Parse(const std::string& strContent);

    const std::string& GetFileName() const { return m_strFileName; }
    std::optional<std::string> GetValue(const std::string& strSection,
                                        const std::string& strKey) const;
    bool HasSection(const std::string& strSection) const;
    // Number of keys in the section, 0 when it is missing.
    int GetKeyCount(const std::string& strSection) const;
    // Key and value at position nIndex (0-based, key order) of the section;
    // false when the section is missing or the position is past its end.
    bool GetKeyAt(const std::string& strSection, int nIndex, std::string& strKey,
                  std::string& strValue) const;

private:
    std::string m_strFileName;
    Sections m_mapSections;
};
