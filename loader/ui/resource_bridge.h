#pragma once
// IResourceBridge: what the windows ask of the resource bridge (the vornres:
// scheme handler), handed to them once by the program's start so that no
// window reaches for a program-wide handler. A window without one shows its
// pages without the bridge's checks (a test of the window alone).
#include <memory>
#include <string>

#include "manifest/manifest.h"

class IResourceBridge {
public:
    virtual ~IResourceBridge() = default;
    // Whether the page at `strPageUrl` may use the bridge, and so follow a
    // client link (a link hands the bridge to its game page).
    virtual bool admits(const std::string& strPageUrl) const = 0;
    // The game window opened `strGameUrl` from a link of `strLinkPageUrl`:
    // false when that page may not hand the bridge on.
    virtual bool grant(const std::string& strLinkPageUrl, const std::string& strGameUrl) = 0;
    // The game window closed: its grant ends.
    virtual void endGrant() = 0;
    // The manifest of the game's resources, once the warm start has it.
    virtual void setManifest(std::shared_ptr<const manifest::Manifest> pManifest) = 0;
};
