#include "platform/TSafeOpen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "TTempDir.h"

namespace {

// Both ways of opening below a folder, openat2 and the walk of the kernels before it, give
// the same answers.
class TSafeOpenTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { fUseOpenat2 = GetParam(); }

    // Whether openat2 is tried; the walk runs when it is not (or the kernel lacks it).
    std::atomic<bool> fUseOpenat2{true};
};

TEST_P(TSafeOpenTest, NoLinkIsFollowedBelowTheFolder) {
    TTempDir dir;
    dir.write("area/file.zip", "inside");
    dir.write("area/sub/deep.zip", "deep");
    dir.write("outside/secret.txt", "secret");
    namespace fs = std::filesystem;
    fs::create_symlink("file.zip", dir / "area/same.zip");
    fs::create_symlink(dir / "outside/secret.txt", dir / "area/secret.zip");
    fs::create_symlink(dir / "outside", dir / "area/out");
    fs::create_symlink("sub", dir / "area/sublink");
    ASSERT_EQ(::mkfifo((dir / "area/fifo").c_str(), 0644), 0);

    const int area = ::open((dir / "area").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(area, 0);
    const struct {
        const char* path;
        int error;  // 0: opened
    } cases[] = {
        {"file.zip", 0},
        {"sub/deep.zip", 0},
        {"fifo", 0},  // opened without blocking; the caller refuses what is no regular file
        {"same.zip", ELOOP},
        {"secret.zip", ELOOP},
        {"out/secret.txt", ELOOP},
        {"sublink/deep.zip", ELOOP},
        {"missing.zip", ENOENT},
        {"file.zip/x", ENOTDIR},
        {"../outside/secret.txt", ENOENT},
        {"sub/../file.zip", ENOENT},
        {"/etc/passwd", ENOENT},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const int flags : {TSafeOpen::inputFlags(), O_PATH}) {
            errno = 0;
            const int fd = TSafeOpen::openBeneath(area, c.path, flags, fUseOpenat2);
            if (c.error == 0) {
                EXPECT_GE(fd, 0) << errno;
            } else {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(errno, c.error);
            }
            if (fd >= 0) ::close(fd);
        }
    }
    ::close(area);
}

INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, TSafeOpenTest, ::testing::Bool());

}  // namespace
