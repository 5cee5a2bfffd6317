// The per-user profile file and the named mutex (no user interface).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "port/named_mutex.h"
#include "port/paths.h"
#include "port/profile.h"

using port::AppProfile;
using port::NamedMutex;

TEST(Profile, RoundTripOfRecentListsAndPositions) {
    std::string path = port::GetDataRoot() + "profile.ini";
    ::unlink(path.c_str());
    EXPECT_EQ(AppProfile::Path(), path);
    EXPECT_EQ(AppProfile::GetString("Recent User List", "#1", "none"), "none");
    const char* users[] = {"operator", "值班员", "a=b c"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AppProfile::WriteString("Recent User List", "#" + std::to_string(i + 1), users[i]));
    ASSERT_TRUE(AppProfile::WriteInt("WinPos", "Left", -40));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AppProfile::GetString("recent user list", "#" + std::to_string(i + 1)), users[i]);
    EXPECT_EQ(AppProfile::GetInt("WinPos", "Left", 0), -40);
    ASSERT_TRUE(AppProfile::DeleteEntry("Recent User List", "#2"));
    EXPECT_EQ(AppProfile::GetString("Recent User List", "#2", "gone"), "gone");
    ASSERT_TRUE(AppProfile::DeleteSection("WinPos"));
    EXPECT_EQ(AppProfile::GetInt("WinPos", "Left", 7), 7);
    // the file is plain ini text with the names as given
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Recent User List]"), std::string::npos);
    EXPECT_NE(text.str().find("#3=a=b c"), std::string::npos);
    // a name the file cannot hold is refused, nothing half written
    EXPECT_FALSE(AppProfile::WriteString("Bad]Section", "x", "y"));
}

TEST(Profile, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                ASSERT_TRUE(AppProfile::WriteInt("Threads", "t" + std::to_string(t) + "_" + std::to_string(i), i));
        });
    for (auto& w : writers) w.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) EXPECT_EQ(AppProfile::GetInt("Threads", "t" + std::to_string(t) + "_" + std::to_string(i), -1), i);
}

TEST(NamedMutexTest, ExistenceAndOwnershipAcrossHolders) {
    const std::string name = "63F6282C_5LY9_49F1_8733_C7133C38873D_GPS";
    NamedMutex first;
    ASSERT_TRUE(first.Open(name));
    EXPECT_FALSE(first.AlreadyExisted());
    NamedMutex second;
    ASSERT_TRUE(second.Open(name));
    EXPECT_TRUE(second.AlreadyExisted());
    ASSERT_TRUE(first.Lock());
    EXPECT_FALSE(second.TryLock());
    EXPECT_FALSE(second.Lock(50));
    first.Unlock();
    EXPECT_TRUE(second.TryLock());
    second.Unlock();
    // another process sees it open, and gets it once this process lets go
    ASSERT_TRUE(first.Lock());
    int seen[2];
    ASSERT_EQ(::pipe(seen), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(seen[0]);
        NamedMutex m;
        const bool held = m.Open(name) && m.AlreadyExisted() && !m.TryLock();
        // tells the parent it found the mutex held; then waits for it as long as it takes
        const char verdict = held ? 'y' : 'n';
        const bool told = ::write(seen[1], &verdict, 1) == 1;
        ::_exit(held && told && m.Lock(-1) ? 0 : 1);
    }
    ::close(seen[1]);
    // let go only once the other process has seen it held, however late it starts
    char verdict = 0;
    EXPECT_EQ(::read(seen[0], &verdict, 1), 1);
    ::close(seen[0]);
    EXPECT_EQ(verdict, 'y') << "the other process found the mutex free or not there";
    first.Unlock();
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first.Close();
    second.Close();
    NamedMutex again;
    ASSERT_TRUE(again.Open(name));
    EXPECT_FALSE(again.AlreadyExisted());  // nobody holds it any more
    EXPECT_FALSE(NamedMutex().Lock(0));    // not open
}
