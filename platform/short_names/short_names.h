// 8.3 names of host entries. Every host directory that the program has looked
// into has a table that binds host names to short names; a binding, once made,
// lasts for the whole run, and a short name is never bound to two host names
// of one directory. Bindings are numbered: the number of a directory's binding
// also names that directory's own table, and each drive's host directory has a
// root table of its own.
//
// The tables are kept compact (a tree of 100,000 directories is bound in a few
// megabytes): 10 bytes of record per binding, the names packed in one pool in
// the order of the bindings, and open-addressing indexes of 32-bit numbers by
// short name and, for the names that the host name alone does not give, by
// host name. A short name is kept in the pool only when it cannot be made
// again from the host name: the host name in capitals, a directory's
// candidate and a generated name (the record holds its number) are made when
// asked for.
#ifndef HALVEX_PLATFORM_SHORT_NAMES_SHORT_NAMES_H_
#define HALVEX_PLATFORM_SHORT_NAMES_SHORT_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/bounded_string.h"

constexpr uint32_t kNoBinding = UINT32_MAX;

/// ASCII letters a-z to A-Z, every other byte unchanged.
std::string UpperCase(std::string_view name);
/// True for a valid 8.3 name as it stands: 1-8 characters, optionally a dot
/// and 1-3 more, each a DOS-legal ASCII character (letters must be capitals).
bool IsShortName(std::string_view name);

/// The root table of a host directory (found, or made on first use).
uint32_t RootTable(std::string_view hostDir);
/// The binding of a host name in a table, or kNoBinding.
uint32_t FindHostName(uint32_t table, std::string_view host);
/// The binding of a short name in a table, or kNoBinding.
uint32_t FindShortName(uint32_t table, std::string_view shortName);
/// Binds host to shortName in table (the host's existing binding if it has
/// one). shortName must be the one AssignShortNames gave the host.
uint32_t BindName(uint32_t table, std::string_view host, std::string_view shortName);
/// The host name and the short name of a binding.
std::string_view BoundHost(uint32_t binding);
NameString BoundShort(uint32_t binding);

/// The inode of the directory a binding names, as the last listing of its
/// parent saw it, or the first walk into it since (0 while neither has): a
/// directory there with another inode is another directory that took its name.
uint64_t BoundInode(uint32_t binding);
void NoteInode(uint32_t binding, uint64_t inode);

/// Gives each host name of one directory (given in byte order) its short
/// name: a bound name as bound; else the candidate name when it is a valid
/// 8.3 name that no other host name holds; else a generated name (basis~N.EXT).
/// The candidate is the name in capitals. A directory's short name never has
/// an extension: in its candidate each dot after the first character is a
/// "_", and its generated name has none (conf.d is CONF_D, python3.11
/// PYTHON~1). directories[i] tells whether hosts[i] is one (none when empty).
std::vector<NameString> AssignShortNames(uint32_t table, const std::vector<std::string_view>& hosts,
                                         const std::vector<bool>& directories = {});

/// True when a directory of this host name is named otherwise than a file of
/// it: the name has a dot after its leading dots. Only for such names need
/// AssignShortNames be told whether they are directories.
bool KindDecidesName(std::string_view host);

/// True when every short name a file of this host name can be given has an
/// extension (a directory's never has one). Such files never take a name
/// without one, so the names without extension of a directory come out the
/// same when AssignShortNames is given only the other host names.
bool AlwaysHasExtension(std::string_view host);

/// Forgets every table and binding.
void ForgetShortNames();
/// Bytes held by the tables (records, pool and indexes).
size_t ShortNameBytes();

#endif  // HALVEX_PLATFORM_SHORT_NAMES_SHORT_NAMES_H_
