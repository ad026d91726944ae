// Upload intake end to end over loopback: the headless photo server (a child process) against
// a plain receiver in this process that only reads the body and writes it with one fsync.
// Bodies of 3, 12 and 25 MiB of JPEG data, 1 and 8 uploads at a time; intake and baseline
// batches alternate so that both see the same machine. Then the server's peak memory, idle
// and with 8 uploads of 25 MiB in flight.
//
//   bench_intake [--server PATH] [--folder DIR] [--reps N]

#include <QCoreApplication>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.hpp"
#include "bench/photo_data.hpp"
#include "bench/plain_receiver.hpp"

namespace {

using namespace zantrel::bench;

// Every upload sends this string in X-Pair-Token and start_server passes it with --token, so the
// two always match.
constexpr const char* TOKEN = "benchbenchbenchbenchbenchbench12";
constexpr std::size_t MIB = 1024 * 1024;

struct Batch {
    std::vector<double> latency_ms;  // last byte sent -> first byte of the reply
    double wall_ms = 0;              // first connect -> last reply
    bool ok = true;
};

// Both servers get the same head, so they differ only in what they do with the upload.
// Content-Length must equal the body's size, as it tells the receiver where the body ends.
std::string request_head(std::size_t length) {
    return "POST /upload HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: image/jpeg\r\n"
           "X-Pair-Token: " +
           std::string(TOKEN) + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// `clients` threads, each sending `each` uploads of `body` one after the other.
Batch run_batch(std::uint16_t port, const QByteArray& body, int clients, int each) {
    const std::string head = request_head(static_cast<std::size_t>(body.size()));
    const std::string_view data(body.constData(), static_cast<std::size_t>(body.size()));
    // Each thread writes only to slot c of these two vectors, which keep their size while the
    // threads run, so no lock is needed.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::vector<int> failures(static_cast<std::size_t>(clients), 0);
    // The extra place is for the calling thread: with 8 clients, 9 arrivals open the barrier. No
    // client connects until every thread exists, which keeps thread creation out of the measured
    // time.
    std::barrier start(clients + 1);
    std::vector<std::thread> threads;
    // c is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because all threads are joined before this function returns.
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            start.arrive_and_wait();
            for (int i = 0; i < each; ++i) {
                const int fd = connect_loopback(port);
                const bool sent = fd >= 0 && send_all(fd, head) && send_all(fd, data);
                const auto last_sent = Clock::now();
                // If connecting or sending fails, read_reply is skipped and the upload is recorded
                // with 0 ms; the failure count then marks the batch.
                auto first_byte = last_sent;
                const std::string reply = sent ? read_reply(fd, first_byte) : std::string();
                if (fd >= 0) ::close(fd);
                // rfind from position 0 tests only the start of the reply, so an empty reply
                // counts as a failure too.
                if (reply.rfind("HTTP/1.0 200", 0) != 0) ++failures[static_cast<std::size_t>(c)];
                latencies[static_cast<std::size_t>(c)].push_back(ms_between(last_sent, first_byte));
            }
        });
    start.arrive_and_wait();
    const auto begin = Clock::now();
    // The slots may be read only after the joins, which also make the threads' writes visible
    // here.
    for (auto& t : threads) t.join();
    Batch batch;
    batch.wall_ms = ms_between(begin, Clock::now());
    for (std::size_t c = 0; c < latencies.size(); ++c) {
        batch.latency_ms.insert(batch.latency_ms.end(), latencies[c].begin(), latencies[c].end());
        if (failures[c] != 0) batch.ok = false;
    }
    return batch;
}

// Latencies of all repetitions are pooled, while each batch gives one throughput figure.
struct Totals {
    std::vector<double> latency_ms;
    std::vector<double> mb_per_s;
    bool ok = true;
    void add(const Batch& b, double bytes) {
        latency_ms.insert(latency_ms.end(), b.latency_ms.begin(), b.latency_ms.end());
        // MB here means a million bytes: 12,582,912 bytes in 100 ms give 12.58 / 0.1, about 126
        // MB/s.
        mb_per_s.push_back(bytes / 1e6 / (b.wall_ms / 1000));
        ok = ok && b.ok;
    }
};

std::unique_ptr<Child> start_server(const std::string& server, const std::string& folder,
                                    std::uint16_t& port) {
    // Port 0 lets the system pick a free port, so the server has to report its choice: "PORT
    // 40123" becomes 40123 below.
    auto child = std::make_unique<Child>(std::vector<std::string>{
        server, "--port", "0", "--host", "127.0.0.1", "--folder", folder, "--token", TOKEN});
    const std::string line = child->read_line();
    if (line.rfind("PORT ", 0) != 0) {
        std::fprintf(stderr, "the photo server did not start (%s)\n", line.c_str());
        std::exit(1);
    }
    port = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
    return child;
}

void intake(const std::string& server, const std::string& parent, int reps) {
    // Declared before the two servers, the folders are destroyed after them.
    TempDir intake_dir(parent, "intake-"), plain_dir(parent, "plain-");
    std::uint16_t port = 0;
    auto child = start_server(server, intake_dir.path(), port);
    PlainReceiver plain(plain_dir.path());

    std::printf(
        "Upload intake over loopback, %d repetitions; latency from the last byte sent "
        "to the reply\n",
        reps);
    std::printf("%6s %4s | %9s %9s %8s | %9s %9s %8s | %6s %6s %6s\n", "MiB", "conc", "intake",
                "p95", "MB/s", "baseline", "p95", "MB/s", "med", "p95", "time");
    for (const std::size_t mib : {3, 12, 25}) {
        const QByteArray body = jpeg_of_size(mib * MIB);
        for (const int clients : {1, 8}) {
            // A single client sends four uploads in a row, eight clients one each, so five
            // repetitions give 20 or 40 latencies.
            const int each = clients == 1 ? 4 : 1;
            const double bytes = static_cast<double>(body.size()) * clients * each;
            Totals in, base;
            run_batch(port, body, clients, 1);  // warm-up of both paths
            run_batch(plain.port(), body, clients, 1);
            for (int r = 0; r < reps; ++r) {
                // Alternating order, so that neither side always comes first.
                if (r % 2 == 0) {
                    in.add(run_batch(port, body, clients, each), bytes);
                    base.add(run_batch(plain.port(), body, clients, each), bytes);
                } else {
                    base.add(run_batch(plain.port(), body, clients, each), bytes);
                    in.add(run_batch(port, body, clients, each), bytes);
                }
                // Emptied between batches, outside the timed part; otherwise 8 uploads of 25 MiB
                // would add 200 MiB per folder in each repetition.
                intake_dir.clear();
                plain_dir.clear();
            }
            const double in_med = median(in.latency_ms), base_med = median(base.latency_ms);
            const double in_p95 = percentile(in.latency_ms, 95),
                         base_p95 = percentile(base.latency_ms, 95);
            const double in_tp = median(in.mb_per_s), base_tp = median(base.mb_per_s);
            // The throughput ratio is turned over so that above 1 means a slower intake in all
            // three columns: 200 MB/s against 100 MB/s prints 2.00.
            std::printf(
                "%6zu %4d | %7.1fms %7.1fms %8.0f | %7.1fms %7.1fms %8.0f | %6.2f %6.2f "
                "%6.2f%s\n",
                mib, clients, in_med, in_p95, in_tp, base_med, base_p95, base_tp, in_med / base_med,
                in_p95 / base_p95, base_tp / in_tp,
                in.ok && base.ok ? "" : "  (some uploads failed)");
            std::fflush(stdout);
        }
    }
    std::printf(
        "Ratios are intake / baseline: median and p95 latency, and batch time "
        "(baseline MB/s / intake MB/s).\n\n");
}

void memory(const std::string& server, const std::string& parent, int reps) {
    const QByteArray body = jpeg_of_size(25 * MIB);
    // This is 200 MiB, a figure also written out in the printed labels; change them together.
    const double in_flight = 8.0 * 25 * MIB;
    std::vector<double> idle_mib, peak_mib;
    // VmHWM is a high-water mark, so a reused server would carry one round's peak into the next
    // idle reading.
    for (int r = 0; r < reps; ++r) {
        TempDir dir(parent, "memory-");
        std::uint16_t port = 0;
        auto child = start_server(server, dir.path(), port);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double idle = static_cast<double>(peak_rss(child->pid()));
        const Batch batch = run_batch(port, body, 8, 1);
        const double peak = static_cast<double>(peak_rss(child->pid()));
        if (!batch.ok) std::printf("(some uploads failed)\n");
        idle_mib.push_back(idle / MIB);
        peak_mib.push_back(peak / MIB);
    }
    const double idle = median(idle_mib), peak = median(peak_mib);
    // With 20 MiB idle, 220 MiB are allowed; a peak of 231 MiB then prints an excess of 11 and a
    // ratio of 1.050.
    const double allowed = idle + in_flight / MIB;
    std::printf("Peak memory of zantrel-photo-server (VmHWM, median of %d fresh servers)\n", reps);
    std::printf("  idle                       %8.1f MiB\n", idle);
    std::printf("  8 x 25 MiB uploads         %8.1f MiB\n", peak);
    std::printf("  excess over idle + 200 MiB %8.1f MiB  (peak / (idle + 200 MiB) = %.3f)\n",
                peak - allowed, peak / allowed);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // Qt's JPEG writer makes the test data
    std::string server = ZANTREL_PHOTO_SERVER;
    std::string folder = ZANTREL_BENCH_FOLDER;
    int reps = 5;
    // Arguments are read in pairs: an unknown flag is skipped with its value, and a last flag
    // without one is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--server")
            server = argv[i + 1];
        else if (flag == "--folder")
            folder = argv[i + 1];
        else if (flag == "--reps")
            reps = std::max(1, std::atoi(argv[i + 1]));
    }
    intake(server, folder, reps);
    // --reps does not apply here: memory always takes three fresh servers.
    memory(server, folder, 3);
    return 0;
}
