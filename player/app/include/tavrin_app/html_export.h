// Saving a connected camera's feature description as HTML: the names offered to the user, the
// device's file (plain XML or a ZIP archive) kept in a private temporary folder, and the XML
// entry of an archive read into memory, never unpacked to disk.
//
// Plain functions, safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tavrin {

// A name the device proposes, as a bare file name: path separators and control characters
// become '_'; `fallback` when nothing usable is left ("", "." or "..").
std::string SafeBaseName(std::string_view proposed, std::string_view fallback);

// The description's file name: the device's default name, "Default.xml" when it is empty.
std::string DeviceXmlName(std::string_view device_name);

// Whether a (lower-case) description name is an archive: ".zip" after its first character.
bool IsArchiveName(std::string_view lower_name);

// The HTML file name offered for a description name: lower case, with ".html" in place of every
// ".zip" for an archive, else of every ".xml".
std::string ProposedHtmlName(std::string_view xml_name);

// Archive entries larger than this are refused.
inline constexpr std::size_t kMaxArchiveXmlSize = 64u << 20;

// The first ".xml" entry of a ZIP archive held in memory. Refused: no such entry, an absolute
// name or one with "..", a size beyond kMaxArchiveXmlSize, a damaged entry, and an encrypted one
// while `password` is empty or wrong. Unencrypted entries ignore the password.
bool ReadArchiveXml(std::string_view archive, const std::string& password, std::string& xml,
                    std::string& error);

// Writes the description `save_xml` stores (at the path it is given) as HTML to `html_path`.
// The stored file lives in a temporary folder of its own under its base name and is gone
// afterwards, whatever happens. Returns false with the reason in `error`.
bool ExportDeviceHtml(std::string_view xml_name,
                      const std::function<void(const std::string& path)>& save_xml,
                      const std::string& html_path, const std::string& archive_password,
                      std::string& error);

} // namespace tavrin
