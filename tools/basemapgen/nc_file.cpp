/*
 * Opens a netCDF file read-only and hands out whole variables as flat vectors of int. The
 * constructor does not report a failed open: the object then stays closed, Has answers false,
 * VarNames gives an empty list, and reads throw through Var, which turns a name into the library's
 * id. Ints does the reading and Scalar takes its first value.
 */
#include "nc_file.h"

#include <netcdf.h>

#include <stdexcept>

namespace basemapgen {

NcFile::NcFile(const std::string& path) : path_(path) {
    int id = -1;
    if (nc_open(path.c_str(), NC_NOWRITE, &id) == NC_NOERR) id_ = id;
}

NcFile::~NcFile() {
    if (id_ >= 0) nc_close(id_);
}

bool NcFile::Has(const std::string& var) const {
    int v = 0;
    return id_ >= 0 && nc_inq_varid(id_, var.c_str(), &v) == NC_NOERR;
}

int NcFile::Var(const std::string& var) const {
    int v = 0;
    if (id_ < 0 || nc_inq_varid(id_, var.c_str(), &v) != NC_NOERR)
        throw std::runtime_error(path_ + ": no variable " + var);
    return v;
}

std::vector<int> NcFile::Ints(const std::string& var) const {
    const int v = Var(var);
    int ndims = 0;
    nc_inq_varndims(id_, v, &ndims);
    std::vector<int> dims(static_cast<size_t>(ndims));
    nc_inq_vardimid(id_, v, dims.data());
    // Starts at 1 because a scalar has no dimensions yet holds one value; a 3 by 4 variable gives
    // 12, and a dimension of length 0 gives an empty result.
    size_t n = 1;
    for (int d : dims) {
        size_t len = 0;
        nc_inq_dimlen(id_, d, &len);
        n *= len;
    }
    nc_type type = NC_INT;
    nc_inq_vartype(id_, v, &type);
    std::vector<int> out(n);
    if (n == 0) return out;
    int rc = NC_NOERR;
    // Both short types are read in their own type and then widened, so -1 stays -1 and an unsigned
    // 65535 stays 65535.
    if (type == NC_SHORT) {
        std::vector<short> raw(n);
        rc = nc_get_var_short(id_, v, raw.data());
        for (size_t i = 0; i < n; ++i) out[i] = raw[i];
    } else if (type == NC_USHORT) {
        std::vector<unsigned short> raw(n);
        rc = nc_get_var_ushort(id_, v, raw.data());
        for (size_t i = 0; i < n; ++i) out[i] = raw[i];
    } else {
        rc = nc_get_var_int(id_, v, out.data());
    }
    if (rc != NC_NOERR) throw std::runtime_error(path_ + ": cannot read " + var + ": " + nc_strerror(rc));
    return out;
}

int NcFile::Scalar(const std::string& var) const {
    const auto v = Ints(var);
    if (v.empty()) throw std::runtime_error(path_ + ": empty " + var);
    return v[0];
}

std::optional<double> NcFile::DoubleAttr(const std::string& var, const std::string& name) const {
    double value = 0;
    // A missing variable throws in Var, while a missing attribute just gives no value.
    if (nc_get_att_double(id_, Var(var), name.c_str(), &value) != NC_NOERR) return std::nullopt;
    return value;
}

std::vector<std::string> NcFile::VarNames() const {
    std::vector<std::string> out;
    int nvars = 0;
    if (id_ < 0 || nc_inq_nvars(id_, &nvars) != NC_NOERR) return out;
    for (int i = 0; i < nvars; ++i) {
        char name[NC_MAX_NAME + 1] = {};
        nc_inq_varname(id_, i, name);
        out.emplace_back(name);
    }
    return out;
}

}  // namespace basemapgen
