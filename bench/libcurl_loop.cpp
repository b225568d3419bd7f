// The sequential floor of the update benchmark as a program of its own, so that it is started
// and timed as the tool is: one libcurl easy handle, reused for every URL (so one connection),
// each body written to its own file as it arrives, one file after another.
//
//   libcurl_loop URLS FOLDER   URLS holds one URL a line; the i-th lands in FOLDER/f<i>.ab.
//
// Prints the seconds the loop itself took (from making FOLDER to the handle's cleanup; libcurl's
// global set-up comes before) and
// exits 0, or exits 1 on the first failure. The program links libcurl alone, so its start is
// the least a libcurl program's start can be.

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

size_t WriteToFd(char* data, size_t size, size_t count, void* user) {
    const int fd = *static_cast<int*>(user);
    const size_t n = size * count;
    for (size_t done = 0; done < n;) {
        const ssize_t written = ::write(fd, data + done, n - done);
        if (written < 0) return CURL_WRITEFUNC_ERROR;
        done += static_cast<size_t>(written);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: libcurl_loop URLS FOLDER\n");
        return 1;
    }
    std::vector<std::string> urls;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) urls.push_back(line);
    const std::filesystem::path folder = argv[2];

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const auto start = std::chrono::steady_clock::now();
    std::filesystem::create_directories(folder);
    CURL* easy = curl_easy_init();
    int fd = -1;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFd);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    bool ok = true;
    for (size_t i = 0; i < urls.size() && ok; ++i) {
        const std::string path = (folder / ("f" + std::to_string(i) + ".ab")).string();
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        curl_easy_setopt(easy, CURLOPT_URL, urls[i].c_str());
        ok = fd >= 0 && curl_easy_perform(easy) == CURLE_OK;
        if (fd >= 0) ::close(fd);
    }
    curl_easy_cleanup(easy);
    if (!ok) return 1;
    std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
