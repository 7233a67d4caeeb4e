#pragma once
// The two texts that change while the launcher runs and that the update worker writes from
// its own thread: the launcher's version and the manifest's server-info address. This unit
// is their one owner; every access goes through its lock and hands out copies, so no thread
// ever reads a string another thread is writing. The build profile itself stays as start-up
// left it.
#include <string>

namespace quorvane {

// The launcher's version text: the build's value until the update state file or a manifest
// replaces it.
std::string CurrentLauncherVersion();
void SetLauncherVersion(const std::string& version);

// The lookup address format from the version manifest ("" when none has come).
void SetManifestServerInfoUrl(const std::string& url);
std::string ManifestServerInfoUrl();
// The lookup address format in force: the last non-blank manifest address of this run, else
// the build's ServerInfoUrlFormat.
std::string ServerInfoUrlInForce();

// Back to the build's values (a fresh run; tests start each case from here).
void ResetSessionValues();

} // namespace quorvane
