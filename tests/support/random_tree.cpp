// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/random_tree.h"

#include "core/platform/trash_info.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato::test {
namespace {

namespace fs = std::filesystem;

// File names by what the engines make of them: documents and families, copies, bills and their
// revisions, and names that are hard on text rules (unicode, invalid UTF-8, spaces, dashes).
const std::vector<std::string> fileBases = {
    "report",
    "Report final",
    "Report v2",
    "report (3)",
    "IMG_0001",
    "IMG_0002",
    "Trip",
    "notes",
    "copy 1",
    "copy 2",
    "copy 10",
    "budget",
    "renewal notice",
    "Electricity Bill March 2024",
    "Electricity Bill March 2024 (1)",
    "Electricity Bill March 2024 copy 2",
    "Electricity Bill April 2024",
    "invoice-2023-11",
    "invoice_2023-11",
    "Invoice ACME 2024-03",
    "Invoice ACME 2024-03 final",
    "phone bill",
    "rent 2023",
    "Gas Bill 12-03-2024",
    // Monthly bills of one vendor dated day-month-year: one period ("2024-Yearly") and one vendor
    // key, yet each its own bill.
    "Gas Bill 15-01-2024",
    "Gas Bill 15-02-2024",
    "Gas Bill 15-03-2024 (1)",
    "Invoice 12-3",
    "Invoice 12-4",
    "statement 2024_05",
    "(3)",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split so the escape ends before "e"
    "Gr\xc3\xbc\xc3\x9f"
    "e",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab",
    "na\xc3\xafve caf\xc3\xa9 bill",
    "bad\xff\xfe name",
    "\xc3\x28 invoice",
    "with  two  spaces",
    " leading space",
    "trailing space ",
    "-rf",
    "--help bill",
    "Makefile",
};

// ".pdf" stands twice, so it is drawn 2 times in 15 on average; ".PDF" differs from it in case
// alone.
const std::vector<std::string> extensions = {
    ".pdf", ".pdf", ".txt", ".jpg", ".mov", ".docx", ".xlsx", ".tar.gz",
    ".py",  ".PDF", "",     ".csv", ".zip", ".heic", ".mp3",
};

// Besides plain names there are folders with file or package extensions, one of them in capitals,
// and "x\xff", which is not valid UTF-8. chooseRoots keeps hidden and package names out of the
// nested roots.
const std::vector<std::string> folderNames = {
    "Docs",
    "Photos",
    "Archive",
    "Bills",
    "Old Stuff",
    "sub",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split so each escape ends
    "\xc3\x9cn\xc3\xaf"
    "c\xc3\xb6"
    "d\xc3\xa9",
    "a b",
    "Tool.APP",
    "bills.pdf",
    "Doc.rtfd",
    "x\xff",
};

// "com.example.tool" stands twice and so takes half of the draws, which makes several bundles with
// one identifier likely.
const std::vector<std::string> bundleIdentifiers = {"com.example.tool", "com.example.tool",
                                                    "com.example.other", "org.sample.viewer"};
// "1.9" and "1.10", like "99" and "120", sort one way as text and the other way as numbers.
const std::vector<std::string> versions = {"99", "120", "1.9", "1.10", "2.0", "2.1", "7"};

// Creates a new file or throws. O_EXCL refuses a path that exists, a dangling link included, so a
// name that may be taken has to be checked with present first.
void writeFile(const Path& path, std::string_view contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path.string());
    }
    std::size_t done = 0;
    // write may take fewer bytes than it was given, so done moves on by what was written and the
    // loop offers the rest.
    while (done < contents.size()) {
        const ssize_t wrote = ::write(fd, contents.data() + done, contents.size() - done);
        if (wrote <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string());
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

// Gives the item one time for both access and modification. AT_SYMLINK_NOFOLLOW makes a link get
// the time itself instead of the file it points to.
void setTime(const Path& path, Timestamp when) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    // utimensat wants whole seconds and the remaining nanoseconds apart: 1,700,086,400.25 seconds
    // becomes 1,700,086,400 and 250,000,000.
    timespec times[2];
    times[0].tv_sec = ns / 1'000'000'000;
    times[0].tv_nsec = ns % 1'000'000'000;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// lstat also finds a link whose target is missing. A check that followed links would call that
// name free, and creating something there would then fail.
bool present(const Path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Makes one tree on disk from a single stream of random numbers. Each step draws from random_ in
// turn, so adding, dropping or moving a draw changes what the later steps make from the same seed.
// The folders and files made on the way are collected in folders_ and files_, from which the
// copying and linking steps pick.
class Builder {
public:
    // Draws the contents before build draws anything, so a change in makeContents shifts the rest
    // of the tree too.
    Builder(const Path& base, std::uint64_t seed) : base_(base), random_(seed) {
        makeContents();
        // The times lie one day apart, and the odd ones carry a quarter of a second: i = 1 gives
        // 1,700,086,400.25, i = 2 gives 1,700,172,800.
        for (int i = 0; i < 6; ++i) {
            // Few distinct times, so that equal times (and the tie-breaks behind them) are common.
            times_.push_back(Timestamp(std::chrono::seconds(1'700'000'000 + 86'400 * i)) +
                             std::chrono::nanoseconds(i % 2 == 0 ? 0 : 250'000'000));
        }
    }

    // Runs the steps in a fixed order, as each one picks from what the earlier ones recorded. The
    // seed given here is just noted in the result; the random stream was started by the
    // constructor.
    RandomTree build(std::uint64_t seed) {
        RandomTree tree;
        tree.seed = seed;
        tree.base = base_;
        // below(3) yields 0 to 2, so there are one to three top folders, R0 to R2.
        const std::size_t rootCount = 1 + random_.below(3);
        std::vector<Path> tops;
        for (std::size_t i = 0; i < rootCount; ++i) {
            const Path root = base_ / ("R" + std::to_string(i));
            fs::create_directory(root);
            fillFolder(root, 0, true);
            tops.push_back(root);
        }
        // Folders are copied before the hard links and the links of addLinks exist, so those do
        // not get into the copies.
        copyFolders(tops);
        addHardLinks();
        addLinks();
        // Folder times come after the copies and links, because a new entry in a folder refreshes
        // that folder's modification time.
        for (const Path& folder : folders_) {
            if (random_.percent(50)) {
                setTime(folder, random_.pick(times_));
            }
        }
        tree.roots = chooseRoots(tops);
        if (random_.percent(15)) {
            tree.dataHome = dataHomeInside(tree.roots, tops);
        }
        return tree;
    }

private:
    // Fills contents_ with 4 to 11 random contents, a near twin for some of them, and one empty
    // content. Files draw from this small pool, so duplicates turn up often.
    void makeContents() {
        // The sizes sit just below, at and just above 4096 and 8192. 9000 stands twice, which
        // makes different contents of equal size more likely.
        const std::array<std::size_t, 12> sizes = {1,    2,    100,  4095, 4096,  4097,
                                                   8192, 8193, 9000, 9000, 20000, 300};
        const std::size_t count = 4 + random_.below(8);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t size = sizes[random_.below(sizes.size())];
            std::string bytes(size, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(random_.next());
            }
            // This stores a copy, because bytes may still be changed below to make the twin.
            contents_.push_back(bytes);
            // The same size, head and tail with another middle: only the full digest tells.
            if (size > 8192 && random_.percent(50)) {
                // XOR with a value other than zero is sure to change the byte. At 8193 bytes the
                // index is 4096, with 4096 bytes before it and 4096 after it, so both ends stay
                // equal.
                bytes[size / 2] = static_cast<char>(bytes[size / 2] ^ 0x5A);
                contents_.push_back(std::move(bytes));
            }
        }
        contents_.emplace_back(); // empty files are never anybody's duplicate
    }

    // The reference stays valid while the tree is built, because contents_ stops growing once the
    // constructor is done.
    const std::string& someContents() { return random_.pick(contents_); }

    // About 8 names in 100 are hidden, half of them ".DS_Store" and half ".hidden " with a base
    // name and no extension.
    std::string fileName() {
        if (random_.percent(8)) {
            return random_.percent(50) ? ".DS_Store" : ".hidden " + random_.pick(fileBases);
        }
        return random_.pick(fileBases) + random_.pick(extensions);
    }

    // Writes a file, gives it one of the few times and records it. If the name is taken, it leaves
    // the item there alone and returns an empty path, so a folder can end up with fewer files than
    // were drawn.
    Path makeFile(const Path& folder, const std::string& name, const std::string& contents) {
        Path path = folder / name;
        if (present(path)) {
            return {};
        }
        writeFile(path, contents);
        setTime(path, random_.pick(times_));
        files_.push_back(path);
        return path;
    }

    // Fills a folder and then its sub-folders by recursion. The folder is recorded before its
    // children, so the original parents come first in folders_. A top folder gets up to 9 drawn
    // files, a deeper one up to 5.
    void fillFolder(const Path& folder, int depth, bool isRoot) {
        folders_.push_back(folder);
        const std::size_t files = random_.below(isRoot ? 10 : 6);
        for (std::size_t i = 0; i < files; ++i) {
            makeFile(folder, fileName(), someContents());
        }
        // Several builds side by side at the top, now and then one deeper down.
        const std::size_t bundles = isRoot ? random_.below(4) : (random_.percent(10) ? 1 : 0);
        for (std::size_t i = 0; i < bundles; ++i) {
            makeBundle(folder);
        }
        if (isRoot && random_.percent(15)) {
            makeEarlierOutput(folder);
        }
        // This ".cache" is not added to folders_, so links and folder copies do not pick it
        // directly, while its file joins files_ and can be linked to.
        if (random_.percent(10)) {
            const Path hidden = folder / ".cache";
            if (!present(hidden)) {
                fs::create_directory(hidden);
                makeFile(hidden, random_.pick(fileBases) + ".pdf", someContents());
            }
        }
        // The top folder has depth 0, so the deepest folders made here lie three levels below it,
        // as in R0/Docs/sub/Bills.
        if (depth >= 3) {
            return;
        }
        const std::size_t subfolders = random_.below(depth == 0 ? 4 : 3);
        for (std::size_t i = 0; i < subfolders; ++i) {
            const Path sub = folder / random_.pick(folderNames);
            // A name drawn twice is skipped rather than filled again, which would record the
            // folder a second time.
            if (present(sub)) {
                continue;
            }
            fs::create_directory(sub);
            fillFolder(sub, depth + 1, false);
        }
    }

    // Makes an application folder with an Info.plist and one program file. The bundle is not put
    // in folders_, so it is no copy source by itself and gets no stray links, but its files can be
    // picked for hard links.
    void makeBundle(const Path& folder) {
        static const std::vector<std::string> names = {"Tool.app", "Tool 2.app", "Other.app",
                                                       "Viewer.app", ".Hidden.app"};
        const Path bundle = folder / random_.pick(names);
        if (present(bundle)) {
            return;
        }
        fs::create_directories(bundle / "Contents" / "MacOS");
        std::string plist;
        // Of ten kinds, 0 gives a property list that breaks off after a key, 1 gives a complete
        // one without an identifier, and 2 to 9 give one with it. The two version keys are drawn
        // independently, so either or both may be absent.
        const unsigned kind = static_cast<unsigned>(random_.below(10));
        if (kind == 0) {
            plist = "<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdentifier</key>";
        } else {
            plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    "<plist version=\"1.0\">\n<dict>\n";
            if (kind != 1) {
                plist += "  <key>CFBundleIdentifier</key>\n  <string>" +
                         random_.pick(bundleIdentifiers) + "</string>\n";
            }
            if (random_.percent(80)) {
                plist += "  <key>CFBundleVersion</key>\n  <string>" + random_.pick(versions) +
                         "</string>\n";
            }
            if (random_.percent(60)) {
                plist += "  <key>CFBundleShortVersionString</key>\n  <string>" +
                         random_.pick(versions) + "</string>\n";
            }
            plist += "</dict>\n</plist>\n";
        }
        writeFile(bundle / "Contents" / "Info.plist", plist);
        // writeFile does not record anything, so the file is added by hand. It keeps the time of
        // its writing, as setTime is not called for it.
        files_.push_back(bundle / "Contents" / "Info.plist");
        makeFile(bundle / "Contents" / "MacOS", "tool", someContents());
        if (random_.percent(30)) {
            makeFile(bundle / "Contents", ".signature", someContents());
        }
        // Creating Contents refreshed the bundle's own time, so the drawn one is set afterwards.
        setTime(bundle, random_.pick(times_));
    }

    // What an earlier Scan & Organize or Group left: the folder every listing engine skips.
    void makeEarlierOutput(const Path& root) {
        // fillFolder calls this for top folders alone. The folders made here stay out of folders_,
        // while their files are recorded as usual.
        const Path organized = root / "Nuvato Organized";
        for (const char* category : {"Documents", "Images", "Bills", "Other"}) {
            fs::create_directories(organized / category);
        }
        makeFile(organized / "Documents", "report.pdf", someContents());
        makeFile(organized / "Bills", "phone bill.pdf", someContents());
        if (random_.percent(50)) {
            fs::create_directories(root / "Nuvato Grouped");
            makeFile(root / "Nuvato Grouped", "notes.txt", someContents());
        }
    }

    // Whole folders copied elsewhere, so that the folder stage of Merge has equals to find.
    void copyFolders(const std::vector<Path>& tops) {
        // The sources are copied into a list of their own, because folders_ grows inside the loop
        // and a reference into it could be left dangling. It also means that a finished copy does
        // not become a source.
        std::vector<Path> inner;
        for (const Path& folder : folders_) {
            if (std::find(tops.begin(), tops.end(), folder) == tops.end()) {
                inner.push_back(folder); // never a top: a top copied into itself would not end
            }
        }
        const std::size_t copies = random_.below(4);
        for (std::size_t i = 0; i < copies && !inner.empty(); ++i) {
            const Path& source = random_.pick(inner);
            const Path& target = random_.pick(tops);
            // The source gets its hidden parts before the copy is made, so both sides start out
            // with the same ones.
            if (random_.percent(50)) {
                addHiddenParts(source);
            }
            // The number keeps the copies of one run apart: a source Docs picked twice gives "Docs
            // copy 0" and "Docs copy 1".
            const Path copy = target / (source.filename().string() + " copy " + std::to_string(i));
            if (present(copy)) {
                continue;
            }
            std::error_code ec;
            fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                     ec);
            // A copy that reports an error is not recorded, so later steps do not pick from it.
            if (ec) {
                continue;
            }
            for (const auto& entry : fs::recursive_directory_iterator(copy)) {
                setTime(entry.path(), random_.pick(times_));
                // Links are passed over first, because is_regular_file and is_directory follow
                // them and would record a link as the file or folder it points to. The link has
                // already got its own time by then.
                if (entry.is_symlink()) {
                    continue;
                }
                if (entry.is_regular_file()) {
                    files_.push_back(entry.path());
                } else if (entry.is_directory()) {
                    folders_.push_back(entry.path());
                }
            }
            if (random_.percent(35)) {
                changeHiddenPart(copy);
            }
            // This comes after changeHiddenPart, since adding or removing an entry refreshes the
            // time of the copy.
            setTime(copy, random_.pick(times_));
            folders_.push_back(copy);
        }
    }

    // What a folder copy carries beside its visible files, and what tells two copies apart where
    // a user does not look: a hidden folder, a link, an empty folder, a folder with a package
    // extension that is no package here.
    void addHiddenParts(const Path& folder) {
        // Each part is made only if its name is free, so the same source can be picked for a
        // second copy without an error.
        const Path git = folder / ".git";
        if (!present(git)) {
            fs::create_directory(git);
            folders_.push_back(git);
            makeFile(git, "HEAD", "ref: refs/heads/main\n");
        }
        const Path link = folder / "link here";
        if (!present(link)) {
            // Both targets are relative texts stored as they are; nothing has to exist under them.
            fs::create_symlink(random_.percent(50) ? "../somewhere" : "HEAD", link);
        }
        const Path empty = folder / "empty";
        if (!present(empty)) {
            fs::create_directory(empty);
            folders_.push_back(empty);
        }
        const Path bundle = folder / "data.bundle";
        if (!present(bundle)) {
            fs::create_directory(bundle);
            folders_.push_back(bundle);
            makeFile(bundle, "inner.bin", someContents());
        }
    }

    // One difference in what addHiddenParts made, or an extra hidden file, in a copy only.
    void changeHiddenPart(const Path& copy) {
        // Draws one of four changes. When the part it needs is not in the copy, the case breaks
        // out to the last line, which adds a hidden file, so the copy still gets a difference.
        std::error_code ec;
        switch (random_.below(4)) {
        case 0:
            if (present(copy / ".git")) {
                makeFile(copy / ".git", "ORIG_HEAD", "another head\n");
                return;
            }
            break;
        case 1:
            // symlink_status looks at the link itself, so the case works although its target may
            // be missing. A link's text cannot be edited in place, hence the removal and the new
            // link.
            if (fs::is_symlink(fs::symlink_status(copy / "link here", ec))) {
                fs::remove(copy / "link here", ec);
                fs::create_symlink("elsewhere entirely", copy / "link here");
                return;
            }
            break;
        case 2:
            if (fs::is_directory(fs::symlink_status(copy / "empty", ec))) {
                fs::remove(copy / "empty", ec);
                // The path has to leave folders_ with the folder. Otherwise addLinks could pick
                // it, and creating a link in a missing folder throws.
                std::erase(folders_, copy / "empty");
                return;
            }
            break;
        default:
            if (present(copy / "data.bundle")) {
                makeFile(copy / "data.bundle", "extra.bin", someContents());
                return;
            }
            break;
        }
        makeFile(copy, ".hidden difference", someContents());
    }

    // Gives up to two recorded files a second name, such as "hard 0 report.pdf". Both names share
    // one inode, so takeInventory sees one item with two paths. The new name is not added to
    // files_.
    void addHardLinks() {
        const std::size_t links = files_.empty() ? 0 : random_.below(3);
        for (std::size_t i = 0; i < links; ++i) {
            const Path& target = random_.pick(files_);
            const Path& folder = random_.pick(folders_);
            const Path link =
                folder / ("hard " + std::to_string(i) + " " + target.filename().string());
            if (!present(link)) {
                ::link(target.c_str(), link.c_str());
            }
        }
    }

    // Adds up to three symbolic links: to a file, to a folder, to nothing, to the parent, and to a
    // folder under a name that looks like an application. They go into neither files_ nor
    // folders_.
    void addLinks() {
        const std::size_t links = random_.below(4);
        for (std::size_t i = 0; i < links; ++i) {
            const Path& folder = random_.pick(folders_);
            Path target;
            std::string name;
            switch (random_.below(5)) {
            case 0:
                target = files_.empty() ? Path("missing") : random_.pick(files_);
                name = "link to file.pdf";
                break;
            case 1:
                target = random_.pick(folders_);
                name = "link to folder";
                break;
            case 2:
                target = "nowhere/at all.txt";
                name = "dangling bill.pdf";
                break;
            case 3:
                // This leads from a folder back to the one above it, so a walk that follows links
                // would go round in circles.
                target = "..";
                name = "up";
                break;
            default:
                target = random_.pick(folders_);
                name = "Linked.app";
                break;
            }
            const Path link = folder / name;
            if (!present(link)) {
                fs::create_symlink(target, link);
            }
        }
    }

    // The user's data folder inside the first chosen top folder, its Trash holding one item that
    // has a copy in the tree: no engine may walk it, compare with it or move it.
    Path dataHomeInside(const std::vector<Path>& roots, const std::vector<Path>& tops) {
        for (const Path& root : roots) {
            // Nested folders, other spellings and the link to a root do not match an entry of tops
            // and are passed over, so the data folder goes directly into a real top folder.
            if (std::find(tops.begin(), tops.end(), root) == tops.end()) {
                continue;
            }
            Path data = root / "Data";
            // If the name is taken, the tree does without a data folder and the returned path is
            // empty.
            if (present(data)) {
                return {};
            }
            const Path trash = data / "Trash";
            fs::create_directories(trash / "files");
            fs::create_directories(trash / "info");
            const std::string& contents =
                files_.empty() ? someContents() : readFile(random_.pick(files_));
            // The item and its info file belong together by name: "old report.pdf" in files, the
            // same with ".trashinfo" added in info. Neither is recorded in files_, which later
            // steps could otherwise pick from.
            writeFile(trash / "files" / "old report.pdf", contents);
            writeFile(trash / "info" / "old report.pdf.trashinfo",
                      "[Trash Info]\nPath=" + (root / "old report.pdf").string() +
                          "\nDeletionDate=2024-01-01T00:00:00\n");
            return data;
        }
        return {};
    }

    // Picks the folders handed to an engine: some of the tops, then by chance a repeat, nested
    // folders, another spelling and a link. tops is taken by value because it is shuffled here.
    std::vector<Path> chooseRoots(std::vector<Path> tops) {
        // Shuffles from the end. With three tops, the last place swaps with index 0 to 2, then the
        // middle one with 0 or 1, and index 0 needs no turn.
        for (std::size_t i = tops.size(); i > 1; --i) {
            std::swap(tops[i - 1], tops[random_.below(i)]);
        }
        // At least one top is kept, so roots.front() is valid further down.
        const auto chosen = static_cast<std::ptrdiff_t>(1 + random_.below(tops.size()));
        std::vector<Path> roots(tops.begin(), tops.begin() + chosen);
        if (random_.percent(25)) {
            roots.push_back(random_.pick(roots)); // the same folder chosen twice
        }
        // A folder and one of its sub-folders, in either order.
        std::vector<Path> plain;
        for (const Path& folder : folders_) {
            // Not inside a package or a hidden folder either: the engines would see such a root
            // vanish when the package is moved.
            bool ordinary = true;
            // The path is judged relative to base_, so a hidden or package-like name above the
            // tree does not rule out all of it. For R0/Tool.APP/sub each of the three parts is
            // tested, and one bad part is enough.
            for (const Path& part : folder.lexically_relative(base_)) {
                ordinary =
                    ordinary && !isHiddenName(part.native()) && !isPackageName(part.native());
            }
            if (ordinary) {
                plain.push_back(folder);
            }
        }
        // The tops are ordinary folders too, but they are no sub-folders, so they are taken out.
        std::erase_if(plain, [&](const Path& folder) {
            return std::find(tops.begin(), tops.end(), folder) != tops.end();
        });
        for (int i = 0; i < 2; ++i) {
            // The chance is drawn before the empty test, so the random stream moves on by this
            // draw whether or not there is a folder to nest.
            if (!random_.percent(25) || plain.empty()) {
                continue;
            }
            // The folder may lie under a top that was not chosen, and both rounds may pick the
            // same one. below(size + 1) also allows the place after the last root, so it can come
            // before or after its parent.
            const Path nested = random_.pick(plain);
            roots.insert(roots.begin() +
                             static_cast<std::ptrdiff_t>(random_.below(roots.size() + 1)),
                         nested);
        }
        // If the first root is R1, this adds R1/../R1/. below the base: another path by
        // comparison, the same folder on disk.
        if (random_.percent(10)) {
            // The same folder, spelt otherwise.
            roots.push_back(roots.front() / ".." / roots.front().filename() / ".");
        }
        if (random_.percent(10)) {
            // The link lies beside the tops, not in one of them, so it is met as a root and not
            // during a walk of the tops.
            const Path link = base_ / "link to root";
            fs::create_symlink(roots.front(), link);
            roots.push_back(link);
        }
        return roots;
    }

    Path base_;
    SeededRandom random_;
    std::vector<std::string> contents_;
    std::vector<Timestamp> times_;
    // Folders that later steps may pick or put something in, the tops included. Original bundles,
    // ".cache" folders and earlier output are left out, but copyFolders records those that lie
    // inside a copy.
    std::vector<Path> folders_;
    // Regular files that can be linked to or have their contents reused. Links and second names
    // from addHardLinks are not in it.
    std::vector<Path> files_;
};

// Joins the two parts that setTime splits: 1,700,086,400 and 250,000,000 become one time again.
// Inventories before and after a run both convert this way, so their times can be compared
// exactly.
Timestamp modifiedOf(const struct stat& st) {
    return Timestamp(std::chrono::duration_cast<Timestamp::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

} // namespace

// state_ moves on by a constant, and the mixing works on the copy z, so the sequence depends on
// nothing but the starting state. Unsigned overflow wraps and is part of the method.
std::uint64_t SeededRandom::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    // A multiplication carries upwards only, so the high bits are first folded into the low ones
    // by the shift and XOR.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// base has to exist, because create_directory makes just the last folder of a path. The seed goes
// to the constructor to drive the choices and to build to be noted in the result.
RandomTree makeRandomTree(const Path& base, std::uint64_t seed) {
    Builder builder(base, seed);
    return builder.build(seed);
}

// std::hash promises equal results only within one run of a program, so these values serve to
// compare inventories of the same process and must not be stored.
std::uint64_t contentHashOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes) ^ (bytes.size() * 0x9E3779B97F4A7C15ULL);
}

// Looks for the exact spelling of the path and returns null if it was not seen. The pointer leads
// into items and holds as long as that entry does.
const InventoryItem* Inventory::find(const Path& path) const {
    const auto it = byPath.find(path);
    if (it == byPath.end()) {
        return nullptr;
    }
    return &items.at(it->second);
}

// Records what lies below a folder, keyed by device and inode, so that an item renamed on the same
// file system is recognised under its new path. Links are recorded, not followed. The folder
// itself is not listed, and one that is missing or is a link gives an empty inventory.
Inventory takeInventory(const Path& folder, const Path& excluding) {
    Inventory inventory;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        return inventory;
    }
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const Path& path = it->path();
        if (!excluding.empty() && path == excluding) {
            // Keeps the walk out of the excluded folder, which is itself left unrecorded as well.
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        const FileId id{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
        InventoryItem& item = inventory.items[id];
        // The first name met fills in the details. Another hard link to the same inode finds paths
        // filled and adds just its own path, so the contents are read once.
        if (item.paths.empty()) {
            item.size = st.st_size;
            item.modified = modifiedOf(st);
            if (S_ISREG(st.st_mode)) {
                item.type = ItemType::regular;
                item.contentHash = contentHashOf(readFile(path));
            } else if (S_ISDIR(st.st_mode)) {
                item.type = ItemType::directory;
            } else if (S_ISLNK(st.st_mode)) {
                item.type = ItemType::symlink;
                item.linkTarget = fs::read_symlink(path, ec).native();
                // The loop runs while ec is clear, so a link that could not be read would
                // otherwise end the walk.
                ec.clear();
            }
        }
        item.paths.push_back(path);
        inventory.byPath.emplace(path, id);
    }
    // The order of a directory walk is not specified; sorting gives firstPath the same name in
    // each message.
    for (auto& [id, item] : inventory.items) {
        std::sort(item.paths.begin(), item.paths.end());
    }
    return inventory;
}

namespace {

const InventoryItem* findItem(const Inventory& inventory, const FileId& id) {
    const auto it = inventory.items.find(id);
    return it == inventory.items.end() ? nullptr : &it->second;
}

std::string firstPath(const InventoryItem& item) {
    return item.paths.empty() ? std::string("?") : item.paths.front().string();
}

} // namespace

// Checks that each item of before is still in the tree or the Trash with its type, and that
// nothing but folders is new. Items are matched by id, so a move or rename passes while a copy
// followed by a delete does not. Contents and time are compared for regular files, the target for
// links.
void expectNothingLost(const Inventory& before, const Inventory& tree, const Inventory& trash) {
    for (const auto& [id, item] : before.items) {
        const InventoryItem* inTree = findItem(tree, id);
        const InventoryItem* inTrash = findItem(trash, id);
        if (inTree == nullptr && inTrash == nullptr) {
            ADD_FAILURE() << "lost: " << firstPath(item);
            continue;
        }
        // An item found in both places is one inode under several names, so either entry describes
        // it.
        const InventoryItem& now = inTree != nullptr ? *inTree : *inTrash;
        EXPECT_EQ(now.type, item.type) << firstPath(item);
        if (item.type == ItemType::regular) {
            EXPECT_EQ(now.contentHash, item.contentHash) << "contents changed: " << firstPath(item);
            EXPECT_EQ(now.modified, item.modified) << "time changed: " << firstPath(item);
        }
        if (item.type == ItemType::symlink) {
            EXPECT_EQ(now.linkTarget, item.linkTarget) << firstPath(item);
        }
        // Hard links can be split between the two places: a file with three names may keep two in
        // the tree and have one in the Trash, and 2 + 1 still matches 3.
        if (item.type != ItemType::directory) {
            const std::size_t names = (inTree != nullptr ? inTree->paths.size() : 0) +
                                      (inTrash != nullptr ? inTrash->paths.size() : 0);
            EXPECT_EQ(names, item.paths.size()) << "names of " << firstPath(item);
        }
    }
    // The reverse check finds files and links whose id was not there before. New folders are
    // allowed, since a run may create them.
    for (const Inventory* after : {&tree, &trash}) {
        for (const auto& [id, item] : after->items) {
            if (item.type != ItemType::directory && findItem(before, id) == nullptr) {
                ADD_FAILURE() << "appeared from nowhere: " << firstPath(item);
            }
        }
    }
}

// Lists the direct entries of files, not what lies inside a trashed folder. A missing Trash sets
// ec and gives an empty list.
std::vector<Path> trashedItems(const Path& trashRoot) {
    std::vector<Path> items;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(trashRoot / "files", ec)) {
        items.push_back(entry.path());
    }
    std::sort(items.begin(), items.end());
    return items;
}

// Checks both directions: each newly trashed item has an info file naming the place it came from,
// and each info file has its item. before must be taken ahead of the run and hold resolved paths,
// because the recorded path is resolved before it is looked up.
void expectTrashInfoPointsHome(const Path& trashRoot, const Inventory& before,
                               const Inventory& trash, const std::vector<Path>& alreadyTrashed) {
    std::set<std::string> names;
    for (const Path& item : trashedItems(trashRoot)) {
        const std::string name = item.filename().native();
        // The name is noted before older items are skipped, so that their info files also pass the
        // check at the end.
        names.insert(name);
        if (std::find(alreadyTrashed.begin(), alreadyTrashed.end(), item) != alreadyTrashed.end()) {
            continue;
        }
        const Path infoPath = trashRoot / "info" / (name + ".trashinfo");
        std::ifstream in(infoPath, std::ios::binary);
        if (!in) {
            ADD_FAILURE() << "no .trashinfo for " << item;
            continue;
        }
        std::string line;
        // Stays empty when no line starts with "Path=", which is reported apart from a missing
        // info file.
        std::optional<std::string> original;
        while (std::getline(in, line)) {
            if (line.starts_with("Path=")) {
                original = percentDecodePath(std::string_view(line).substr(5));
            }
        }
        if (!original) {
            ADD_FAILURE() << "no readable Path= in " << infoPath;
            continue;
        }
        // The engine may have reached the item through a link or a spelling with "..": where it
        // came from is the same place once the folder above it is resolved.
        std::error_code ec;
        const Path recorded(*original);
        // Just the parent is resolved, as resolving the whole path could follow the item itself if
        // it was a link. A recorded R0/../R0/./a.txt becomes R0/a.txt. weakly_canonical also
        // accepts a parent that no longer exists.
        const Path resolved =
            std::filesystem::weakly_canonical(recorded.parent_path(), ec) / recorded.filename();
        const auto it = trash.byPath.find(item);
        if (it == trash.byPath.end()) {
            ADD_FAILURE() << "not in the Trash inventory: " << item;
            continue;
        }
        const InventoryItem* was = before.find(resolved);
        // A path that existed before is not enough: it must have had the same id as the item now
        // in the Trash. The null test comes first, so at is not reached with an unknown path.
        EXPECT_TRUE(was != nullptr && before.byPath.at(resolved) == it->second)
            << item << " says it came from " << recorded << ", where it never was";
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(trashRoot / "info", ec)) {
        std::string name = entry.path().filename().native();
        const std::string suffix = ".trashinfo";
        // For "a.txt.trashinfo" the name looked up is "a.txt". ends_with is tested first, so the
        // subtraction cannot go below zero for a short name.
        EXPECT_TRUE(name.ends_with(suffix) &&
                    names.contains(name.substr(0, name.size() - suffix.size())))
            << "info file without its item: " << entry.path();
    }
}

} // namespace nuvato::test
