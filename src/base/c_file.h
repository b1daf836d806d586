// An open C stream that closes itself when it goes.
//
//   CFile f(std::fopen(path.c_str(), "rb"));
//   if (!f) return false;
//   std::fread(buf, 1, n, f.get());
#pragma once

#include <cstdio>
#include <memory>

namespace kelvora {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using CFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace kelvora
