// A stand-in for the pose estimator, started by the pose batch's tests as
// "<install>/bin/OpenPoseDemo". It appends its working folder and arguments to
// "estimator.log" in its working folder, prints to both output streams (the
// batch discards them) and writes the keypoint files of three frames of the
// video named by --video into the folder of --write_keypoint: two people in
// frame 0, one in frame 1, none in frame 2. Coordinates have one decimal,
// reliabilities two.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Part {
    const char* name;
    int points;
};
constexpr Part kParts[] = {{"pose", 18}, {"face", 70}, {"hand_left", 21}, {"hand_right", 21}};
constexpr int kPeople[] = {2, 1, 0};

std::string Values(int people, int points, int partIndex) {
    std::string text;
    char cell[48];
    int n = 0;
    for (int p = 0; p < people; ++p) {
        for (int i = 0; i < points; ++i) {
            const double x = 100.5 + 10 * p + i + partIndex;
            const double y = 50.2 + i;
            const double r = ((i + p) % 5) * 0.25;
            const double values[3] = {x, y, r};
            for (int a = 0; a < 3; ++a) {
                if (n > 0) text += n % 6 == 0 ? ",\n       " : ", ";
                std::snprintf(cell, sizeof(cell), a == 2 ? "%.2f" : "%.1f", values[a]);
                text += cell;
                ++n;
            }
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string video, out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--video") video = argv[i + 1];
        if (std::string(argv[i]) == "--write_keypoint") out = argv[i + 1];
    }
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return 2;
    {
        std::ofstream log("estimator.log", std::ios::app);
        log << cwd << "\n";
        for (int i = 1; i < argc; ++i) log << argv[i] << "\n";
    }
    std::printf("estimator output\n");
    std::fprintf(stderr, "estimator diagnostics\n");
    const size_t slash = video.find_last_of('/');
    std::string stem = slash == std::string::npos ? video : video.substr(slash + 1);
    stem = stem.substr(0, stem.rfind('.'));
    for (int f = 0; f < 3; ++f) {
        for (int k = 0; k < 4; ++k) {
            char name[64];
            std::snprintf(name, sizeof(name), "_%012d_%s.yml", f, kParts[k].name);
            std::ofstream yml(out + stem + name, std::ios::binary);
            yml << "%YAML:1.0\n" << kParts[k].name << "_0: !!opencv-nd-matrix\n";
            if (kPeople[f] == 0) {
                yml << "   sizes: [ 0 ]\n   dt: f\n   data: [ ]\n";
                continue;
            }
            yml << "   sizes: [ " << kPeople[f] << ", " << kParts[k].points << ", 3 ]\n"
                << "   dt: f\n   data: [ " << Values(kPeople[f], kParts[k].points, k) << " ]\n";
        }
    }
    return 0;
}
