// Make and remove directory at the tree cursor, with the tree patched in place.
#ifndef HALVEX_OPS_MAKE_REMOVE_DIR_MAKE_REMOVE_DIR_H_
#define HALVEX_OPS_MAKE_REMOVE_DIR_MAKE_REMOVE_DIR_H_

#include <string_view>

/// Creates a subdirectory of TreeCursor (whose Path is parentPath); on success
/// its entry is the first child of TreeCursor.
void MakeDirectory(std::string_view parentPath);
/// Removes TreeCursor's directory (dirPath); on success its entry is freed and
/// TreeCursor is its former Prev.
void RemoveDirectory(std::string_view dirPath);

#endif  // HALVEX_OPS_MAKE_REMOVE_DIR_MAKE_REMOVE_DIR_H_
