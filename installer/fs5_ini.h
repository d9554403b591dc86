#pragma once
// The registration of the add-on module in FS5's configuration file.

namespace installer {

// Writes FS5.INI of fs5_dir anew with the module line added, unless a line
// already starts with it, and keeps the configuration from before as
// FS5.USA. Both files are replaced whole: at every moment FS5.INI holds the
// configuration or the new one.
void register_module();

}  // namespace installer
