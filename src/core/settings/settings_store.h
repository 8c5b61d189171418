#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace morvane {

// Keys of the per-user settings store.
namespace keys {
inline constexpr char NUKE_EXEC[] = "nuke_exec";
inline constexpr char NUKE_EXEC_ARGS[] = "nuke_exec_args";
inline constexpr char RENDER_MODE[] = "render_mode";
inline constexpr char THREADS[] = "threads";
inline constexpr char GEOMETRY[] = "geometry";
inline constexpr char WINDOW_STATE[] = "windowState";
inline constexpr char SPLITTER_STATE[] = "splitter_state";
inline constexpr char HEADER_STATE[] = "header_state";
inline constexpr char AUTO_SAVE[] = "auto_save";
inline constexpr char UPDATE_CHECK_URL[] = "update_check_url";
inline constexpr char ERRORS_FAIL[] = "errors_fail";
inline constexpr char STALL_TIMEOUT[] = "stall_timeout";
inline constexpr char RETRIES[] = "retries";
inline constexpr char VERIFY_PIXELS[] = "verify_pixels";
inline constexpr char CHUNK_SIZE[] = "chunk_size";
inline constexpr char FARM_DIR[] = "farm_dir";
inline constexpr char SLURM_PARTITION[] = "slurm_partition";
inline constexpr char SLURM_ARGS[] = "slurm_args";
inline constexpr char FARM_PATHS[] = "farm_paths";
inline constexpr char SLURM_LICENSES[] = "slurm_licenses";
inline constexpr char THUMBNAILS[] = "thumbnails";         // bool, on when missing
inline constexpr char VIEWER_COMMAND[] = "viewer_command"; // empty: the desktop's default
} // namespace keys

// The per-user store opened with the organisation and application names.
std::unique_ptr<QSettings> open_settings();

// Typed reads that fall back to the default when the key is missing or unreadable.
QString read_text(const QSettings& s, const char* key, const QString& fallback = QString());
int read_int(const QSettings& s, const char* key, int fallback);
// "true"/"false" (any letter case) or 1/0.
bool read_bool(const QSettings& s, const char* key, bool fallback);

} // namespace morvane
