#pragma once

#include <string>

// Deletes the folder with everything in it, sub-folders included.
void RemoveFolder(const std::wstring& folder);
