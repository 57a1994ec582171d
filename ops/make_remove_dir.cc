/*
 * Gives MakeDirectory and RemoveDirectory empty bodies that do nothing.
 */
#include "ops/make_remove_dir.h"

void MakeDirectory(std::string_view) {}
void RemoveDirectory(std::string_view) {}
