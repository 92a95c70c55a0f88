// A PDF's password for Ghostscript, kept off its command line, which `ps` shows every user:
// Ghostscript reads it from a file of arguments of mode 0600 (its @FILE), in a folder of the
// job's own. And what Ghostscript says of an encrypted PDF that it could not open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ppm2pcl {

// The longest password that a document may come with (IPP's document-password).
inline constexpr std::size_t longest_document_password = 1023;

// Why Ghostscript cannot take `password`, or nothing where it can: it is too long, holds a
// NUL, a line end or another control character, or ends in a backslash (which Ghostscript's
// argument files read as an escaped quote).
std::optional<std::string> password_refusal(std::string_view password);

// Writes `password` as the argument -sPDFPassword in a new file of mode 0600 in `folder`; its
// path, or nothing with `problem` set.
std::optional<std::string> write_password_arguments(const std::string& folder,
                                                    std::string_view password,
                                                    std::string* problem);

// What a line of Ghostscript's messages says of the document's encryption.
enum class EncryptionNews { none, password_needed, password_wrong };
EncryptionNews encryption_news(std::string_view line);

// The cause of a job whose encrypted document did not open.
inline constexpr const char* password_needed_cause =
    "the document is encrypted: a password is needed";
inline constexpr const char* password_wrong_cause = "the password does not open the document";

}  // namespace ppm2pcl
