// Preloaded (LD_PRELOAD), makes every process of Wine's but its server take 3 s to end, as on a
// machine too busy to end them soon: Wine's server kills a program's process that has not gone a
// second after its last thread ended, so each ends "killed by signal 9", its exit code lost.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

void linger() { sleep(3); }

[[gnu::constructor]] void lingerAtExit()
{
    std::error_code error;
    const std::string program
        = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
    if (program.starts_with("wine") && !program.starts_with("wineserver"))
        std::atexit(linger);
}

} // namespace
