// What the model file tests share: a scratch directory with a model file in it, and the file
// under test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "model_file/disk_model_file.h"
#include "temp_dir.h"

namespace pathmend::testing {

using Field65 = std::array<unsigned char, 65>;

inline std::string text(const unsigned char* bytes, std::size_t size)
{
    return {reinterpret_cast<const char*>(bytes), size};
}

class ModelFileTest : public ::testing::Test {
protected:
    std::string make(const std::string& bytes, const std::string& name = "model.md2")
    {
        const std::string path = dir / name;
        writeFile(path, bytes);
        return path;
    }

    TempDir dir;
    DiskModelFile file;
};

} // namespace pathmend::testing
