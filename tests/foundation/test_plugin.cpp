// Loading plug-in libraries: absolute paths only, exports bound by a subclass,
// the mandatory export enforced, a second Load freeing the first library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/plugin_entity.h"

namespace {

// The test plug-ins are built into build/tests/plugins, next to build/tests/bin.
std::string PluginDir() {
    // Starts from the running binary's resolved path, so the result does not depend on the current
    // folder. For build/tests/bin/t, the first parent_path gives bin and the second gives
    // build/tests, hence build/tests/plugins/. The trailing slash lets callers append a bare file
    // name.
    auto exe = std::filesystem::canonical("/proc/self/exe");
    return (exe.parent_path().parent_path() / "plugins").string() + "/";
}

bool IsMapped(const std::string& path) {
    // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads
    // it. A successful call still adds a reference, so the dlclose below must balance it;
    // otherwise this probe would itself keep the library mapped and spoil later checks.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
}

// Stands in for a real plug-in wrapper: one mandatory and one optional export, plus a counter and
// a settable result that let tests observe when ClearExports runs and what becomes of its return
// value.
class TestEntity : public CPluginEntity {
public:
    using Fn = int (*)();
    // Once the base destructor runs, virtual calls no longer reach this class, so the derived
    // pointers have to be cleared here.
    ~TestEntity() override { ClearExports(); }

    int BindExports() override {
        initialize = GetExportAs<Fn>("FDPLUG_Initialize");
        // Without the mandatory export the library is released before failure is reported, so Load
        // returns 1 with nothing mapped and no pointer left behind.
        if (initialize == nullptr) {
            Unload();
            return 1;
        }
        // A null result is acceptable here; callers must test the pointer before calling it.
        optional = GetExportAs<Fn>("FDPLUG_Optional");
        return 0;
    }
    int ClearExports() override {
        ++clears;
        initialize = nullptr;
        optional = nullptr;
        return clearResult;
    }

    Fn initialize = nullptr;
    Fn optional = nullptr;
    int clears = 0;
    int clearResult = 0;
};

// The return values tell the libraries apart: 11 and 22 come from the full one, 44 from the other.
// Getting 44 after the second Load proves the pointer was bound again rather than left over.
TEST(PluginEntity, LoadsAndBindsMandatoryAndOptionalExports) {
    const std::string full = PluginDir() + "fdplug_full.so";
    const std::string mandatoryOnly = PluginDir() + "fdplug_mandatory_only.so";
    TestEntity entity;
    ASSERT_EQ(entity.Load(full), 0);
    EXPECT_TRUE(entity.IsLoaded());
    EXPECT_EQ(entity.GetPath(), full);
    ASSERT_NE(entity.initialize, nullptr);
    ASSERT_NE(entity.optional, nullptr);
    EXPECT_EQ(entity.initialize(), 11);
    EXPECT_EQ(entity.optional(), 22);

    // An optional export the library lacks stays null; the entity stays loaded.
    ASSERT_EQ(entity.Load(mandatoryOnly), 0);
    EXPECT_TRUE(entity.IsLoaded());
    EXPECT_EQ(entity.initialize(), 44);
    EXPECT_EQ(entity.optional, nullptr);
}

// The library itself opens, so the failure comes from BindExports. IsMapped confirms that it
// really left the process, not just that the entity forgot it.
TEST(PluginEntity, MissingMandatoryExportUnloadsAndFails) {
    const std::string path = PluginDir() + "fdplug_optional_only.so";
    TestEntity entity;
    EXPECT_EQ(entity.Load(path), 1);
    EXPECT_FALSE(entity.IsLoaded());
    EXPECT_EQ(entity.initialize, nullptr);
    EXPECT_EQ(entity.optional, nullptr);
    EXPECT_FALSE(IsMapped(path));
}

TEST(PluginEntity, RefusesWhatIsNotAnAbsolutePathToALibrary) {
    const std::string dir = PluginDir();
    const std::string full = dir + "fdplug_full.so";
    // This path does lead to an existing library from the current folder, so only its form can be
    // the reason for refusal.
    auto relative = std::filesystem::relative(full, std::filesystem::current_path()).string();
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"empty", ""},
        {"bare name", "fdplug_full.so"},
        {"relative path", relative},
        {"dot-relative", "./fdplug_full.so"},
        {"missing file", dir + "fdplug_missing.so"},
        {"not a library", dir},
        {"embedded zero", full + std::string(1, '\0') + "x"},
    };
    // A fresh entity per case keeps one result from hiding another. In the embedded-zero case the
    // C string ends right after the valid full path, so a check that looked only at c_str() would
    // accept it; the whole std::string has to be examined.
    for (const Case& c : cases) {
        TestEntity entity;
        EXPECT_EQ(entity.Load(c.path), 1) << c.what;
        EXPECT_FALSE(entity.IsLoaded()) << c.what;
        EXPECT_EQ(entity.initialize, nullptr) << c.what;
    }
    // Refusing a relative path does not depend on what the current folder holds.
    auto saved = std::filesystem::current_path();
    // The bare name now matches a file in the current folder and must still be refused. The
    // current folder is shared by the whole process, so it is put back afterwards; the check in
    // between is an EXPECT, which does not return early and skip that.
    std::filesystem::current_path(dir);
    TestEntity entity;
    EXPECT_EQ(entity.Load("fdplug_full.so"), 1);
    std::filesystem::current_path(saved);
}

// Pads an absolute path with "./" so it names the same file with `length` characters.
std::string PadPath(const std::string& dir, const std::string& name, size_t length) {
    // Needs dir to end in a slash and dir plus name to be no longer than length. With dir 10, name
    // 5 and length 20, the loop grows the path to 12, then 14; another "./" would make 21, so one
    // extra "/" gives 15, and the name brings it to exactly 20.
    std::string path = dir;
    while (path.size() + name.size() + 2 <= length) path += "./";
    if (path.size() + name.size() < length) path += "/";
    return path + name;
}

TEST(PluginEntity, PathLengthLimitRefusesRatherThanCuts) {
    const std::string dir = PluginDir();
    // The file name takes 14 characters, so a margin of 20 guarantees that both paths below can be
    // padded up to their target length.
    ASSERT_LT(dir.size() + 20, CPluginEntity::kMaxPathChars) << "build folder too deep for this test";
    const std::string atLimit = PadPath(dir, "fdplug_full.so", CPluginEntity::kMaxPathChars);
    const std::string pastLimit = PadPath(dir, "fdplug_full.so", CPluginEntity::kMaxPathChars + 1);
    // Both paths name the same existing file and differ by one character, so these asserts make
    // sure that length alone decides the outcome.
    ASSERT_EQ(atLimit.size(), CPluginEntity::kMaxPathChars);
    ASSERT_EQ(pastLimit.size(), CPluginEntity::kMaxPathChars + 1);

    TestEntity entity;
    EXPECT_EQ(entity.Load(atLimit), 0);
    // The entity still holds the library from the previous line; a refused Load must leave it
    // empty, not fall back to the old library.
    EXPECT_EQ(entity.Load(pastLimit), 1);
    EXPECT_FALSE(entity.IsLoaded());
    EXPECT_EQ(entity.initialize, nullptr);
}

TEST(PluginEntity, SecondLoadFreesTheFirstLibraryAndClearsItsExports) {
    const std::string first = PluginDir() + "fdplug_full.so";
    const std::string second = PluginDir() + "fdplug_mandatory_only.so";
    {
        TestEntity entity;
        ASSERT_EQ(entity.Load(first), 0);
        EXPECT_TRUE(IsMapped(first));
        // Only an increase is checked, since how many times Load clears the exports is not part of
        // what is tested.
        int clearsBefore = entity.clears;
        ASSERT_EQ(entity.Load(second), 0);
        EXPECT_GT(entity.clears, clearsBefore);
        EXPECT_FALSE(IsMapped(first));
        EXPECT_TRUE(IsMapped(second));
        EXPECT_EQ(entity.optional, nullptr);  // the first library's export is gone
    }
    EXPECT_FALSE(IsMapped(second));  // the destructor unloads
}

// The dynamic loader counts references per library. After a.Unload() one reference remains, so the
// code behind b's pointer must still be callable; the library goes away only with the second
// Unload.
TEST(PluginEntity, SameLibraryInTwoEntitiesIsCountedTwice) {
    const std::string path = PluginDir() + "fdplug_full.so";
    TestEntity a;
    TestEntity b;
    ASSERT_EQ(a.Load(path), 0);
    ASSERT_EQ(b.Load(path), 0);
    a.Unload();
    EXPECT_TRUE(IsMapped(path));
    EXPECT_EQ(b.initialize(), 11);
    b.Unload();
    EXPECT_FALSE(IsMapped(path));
}

TEST(PluginEntity, UnloadOnEmptyEntityReturnsClearExports) {
    TestEntity entity;
    // An arbitrary non-zero value, to show that Unload passes on the result of ClearExports and
    // calls it once even when no library is loaded.
    entity.clearResult = 7;
    EXPECT_EQ(entity.Unload(), 7);
    EXPECT_EQ(entity.clears, 1);

    CPluginEntity base;
    EXPECT_EQ(base.Unload(), 0);
    // The base binds nothing: any loadable library is accepted.
    EXPECT_EQ(base.Load(PluginDir() + "fdplug_optional_only.so"), 0);
    EXPECT_TRUE(base.IsLoaded());
}

}  // namespace

// ---- the check made before a plug-in library is loaded ----

namespace {

namespace fs = std::filesystem;

// A plug-in folder laid out as the loaders walk it: <root>/libx_good/libx_good.so, a
// copy of a test library, everything owned by us with mode 0755.
class PluginCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/fd-plugcheck.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        root_ = base_ + "/plugins";
        Place("libx_good", "libx_good.so");
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing during cleanup.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    // Copies the same test library under whatever name is asked for, creating the folder if
    // needed, and returns the full path.
    std::string Place(const std::string& folder, const std::string& file) {
        const std::string dir = root_ + "/" + folder;
        // New folders get their mode through the umask, so the explicit chmod calls make the
        // permissions the same on every machine. They also reset the root folder's mode on each
        // call.
        fs::create_directories(dir);
        ::chmod(root_.c_str(), 0755);
        ::chmod(dir.c_str(), 0755);
        const std::string path = dir + "/" + file;
        fs::copy_file(PluginDir() + "fdplug_full.so", path, fs::copy_options::overwrite_existing);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string Good() const { return root_ + "/libx_good/libx_good.so"; }
    // The plug-in folder root_ sits one level inside the temporary base_, which leaves room for
    // paths that are outside the plug-in folder but still removed by TearDown.
    std::string base_, root_;
};

TEST_F(PluginCheck, OnlyAPlainLibraryNobodyElseCanChangeNamedAfterItsFolderIsTrusted) {
    using C = PluginFileCheck;
    // each case gets a fresh plug-in folder; the lambdas read these when they run
    std::string good, folder;
    // Two rows pin down the order of checks. The dot-dot path leads back to the good file yet
    // counts as outside, and the "elsewhere" folder is not created but yields kOutsideFolder, not
    // kMissing.
    struct Case {
        const char* what;
        std::function<std::string()> arrange;  // the path to check
        PluginNaming naming;
        C expect;
    } cases[] = {
        {"the good case", [&] { return good; }, PluginNaming::kNameIsFolder, C::kTrusted},
        {"group-writable file", [&] { ::chmod(good.c_str(), 0775); return good; }, PluginNaming::kNameIsFolder,
         C::kWritableByOthers},
        {"world-writable file", [&] { ::chmod(good.c_str(), 0757); return good; }, PluginNaming::kNameIsFolder,
         C::kWritableByOthers},
        {"group-writable folder", [&] { ::chmod(folder.c_str(), 0775); return good; }, PluginNaming::kNameIsFolder,
         C::kWritableByOthers},
        {"world-writable plug-in folder", [&] { ::chmod(root_.c_str(), 0777); return good; },
         PluginNaming::kNameIsFolder, C::kWritableByOthers},
        {"name not its folder's", [&] { return Place("libx_good", "libx_other.so"); }, PluginNaming::kNameIsFolder,
         C::kNameNotFolder},
        {"fixed name needs no match", [&] { return Place("libx_good", "libx_other.so"); }, PluginNaming::kAnyName,
         C::kTrusted},
        {"library straight in the plug-in folder", [&] {
             // The parent of this copy is the folder "plugins", which does not match libx_good, so
             // the name rule refuses it.
             fs::copy_file(good, root_ + "/libx_good.so");
             return root_ + "/libx_good.so";
         }, PluginNaming::kNameIsFolder, C::kNameNotFolder},
        {"symbolic link to a good library", [&] {
             fs::create_directories(root_ + "/libx_link");
             ::chmod((root_ + "/libx_link").c_str(), 0755);
             // The link carries its folder's name, so the naming rule is met and only the link
             // itself can cause the refusal.
             fs::create_symlink(good, root_ + "/libx_link/libx_link.so");
             return root_ + "/libx_link/libx_link.so";
         }, PluginNaming::kNameIsFolder, C::kNotPlain},
        {"folder that is a link to a good folder", [&] {
             fs::create_directory_symlink(folder, root_ + "/libx_alias");
             // Renamed so that the file name matches the alias folder; the linked folder is then
             // the only thing wrong with the path.
             fs::rename(good, folder + "/libx_alias.so");
             return root_ + "/libx_alias/libx_alias.so";
         }, PluginNaming::kNameIsFolder, C::kNotPlain},
        {"dot-dot out of the plug-in folder", [&] { return root_ + "/../plugins/libx_good/libx_good.so"; },
         PluginNaming::kNameIsFolder, C::kOutsideFolder},
        {"another folder", [&] { return base_ + "/elsewhere/libx_good/libx_good.so"; }, PluginNaming::kNameIsFolder,
         C::kOutsideFolder},
        {"missing file", [&] { return root_ + "/libx_none/libx_none.so"; }, PluginNaming::kNameIsFolder, C::kMissing},
        {"a folder, not a file", [&] {
             // The file has to go first, because a folder cannot be created where a file of that
             // name exists. kAnyName keeps the naming rule out of this case.
             fs::remove(good);
             fs::create_directories(folder + "/libx_good.so");
             return folder + "/libx_good.so";
         }, PluginNaming::kAnyName, C::kNotPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the tree so that modes and links from one case do not leak into the next.
        // mkdtemp picks a new name each time, so good and folder must be read again after SetUp
        // and before arrange runs.
        TearDown();
        SetUp();
        good = Good();
        folder = root_ + "/libx_good";
        const std::string path = c.arrange();
        EXPECT_EQ(CheckPluginFile(path, root_, c.naming), c.expect);
        // Passes the root with a trailing slash, unlike the call above, so both spellings must
        // lead to the same verdict.
        EXPECT_EQ(IsTrustedPluginFile(path, root_ + "/", c.naming), c.expect == C::kTrusted);
    }
}

TEST_F(PluginCheck, AFileOrFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root; this run is not root";
    // Only needs to differ from root's 0, the user this test runs as.
    const uid_t other = 65534;
    const std::string good = Good();
    // Establishes that the file passes before its owner changes, so the refusals that follow are
    // due to ownership alone.
    ASSERT_EQ(CheckPluginFile(good, root_, PluginNaming::kNameIsFolder), PluginFileCheck::kTrusted);
    ASSERT_EQ(::chown(good.c_str(), other, other), 0);
    EXPECT_EQ(CheckPluginFile(good, root_, PluginNaming::kNameIsFolder), PluginFileCheck::kForeignOwner);
    // Ownership is restored before the next change, so each check sees exactly one foreign owner.
    ASSERT_EQ(::chown(good.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(root_.c_str(), other, other), 0);
    EXPECT_EQ(CheckPluginFile(good, root_, PluginNaming::kNameIsFolder), PluginFileCheck::kForeignOwner);
    // the folder above the plug-in folder is not the loader's business
    ASSERT_EQ(::chown(root_.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(base_.c_str(), other, other), 0);
    EXPECT_EQ(CheckPluginFile(good, root_, PluginNaming::kNameIsFolder), PluginFileCheck::kTrusted);
}

}  // namespace
