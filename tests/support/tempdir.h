#ifndef TESTS_SUPPORT_TEMPDIR_H
#define TESTS_SUPPORT_TEMPDIR_H

#include <string>
#include <vector>

// A temporary folder, removed with everything in it at the end (by the
// library, not by a shell: a path is never parsed as a command).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return dir; }
    std::string file(const std::string &name) const { return dir + "/" + name; }
    void write(const std::string &name, const std::string &content) const;
    void append(const std::string &name, const std::string &content) const;
    std::string read(const std::string &name) const;
    std::vector<std::string> entries() const;

private:
    std::string dir;
};

// The whole file, or the empty text when it cannot be read.
std::string readFile(const std::string &path);

#endif
