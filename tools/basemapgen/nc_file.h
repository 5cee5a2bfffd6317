#pragma once
// A netCDF file open for reading, with whole-variable reads.
#include <optional>
#include <string>
#include <vector>

namespace basemapgen {

class NcFile {
public:
    explicit NcFile(const std::string& path);
    ~NcFile();
    NcFile(const NcFile&) = delete;
    NcFile& operator=(const NcFile&) = delete;

    bool ok() const { return id_ >= 0; }
    bool Has(const std::string& var) const;
    // The whole variable as integers (unsigned shorts stay unsigned); throws on error.
    // The whole variable as integers (shorts keep their sign); throws on error.
    std::vector<int> Ints(const std::string& var) const;
    int Scalar(const std::string& var) const;
    std::optional<double> DoubleAttr(const std::string& var, const std::string& name) const;
    std::vector<std::string> VarNames() const;

private:
    int Var(const std::string& var) const;
    std::string path_;
    int id_ = -1;
};

}  // namespace basemapgen
