// yazarkasa-sim: stands in for the payment recorder so the bridge can be tried and tested without one.

#include "RequestHandler.h"
#include "ServerCertificate.h"
#include "SimOptions.h"
#include "SimServer.h"
#include "System.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstdio>
#include <iostream>
#include <memory>

namespace {

using namespace orvento::sim;
namespace asio = boost::asio;

std::string ReadFile(const std::string& path)
{
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(OpenFile(path, "rb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        text.append(buffer, n);
    if (std::ferror(file.get()))
        throw std::runtime_error("cannot read " + path);
    return text;
}

std::string Describe(const asio::ip::tcp::endpoint& endpoint)
{
    const std::string address = endpoint.address().to_string();
    const std::string port = std::to_string(endpoint.port());
    return endpoint.address().is_v6() ? "[" + address + "]:" + port : address + ":" + port;
}

int Run(const SimOptions& options)
{
    boost::system::error_code ec;
    const asio::ip::address bind = asio::ip::make_address(options.Bind, ec);
    if (ec)
        throw UsageError { "--bind wants an IP address, not \"" + options.Bind + "\"" };
    // Listening beyond loopback needs --allow-remote; an address that is not loopback is refused
    // otherwise.
    if (!bind.is_loopback() && !options.AllowRemote)
        throw UsageError { "--bind " + options.Bind
            + " is not a loopback address; add --allow-remote to listen on it" };

    std::optional<ServerCertificate> certificate;
    std::optional<asio::ssl::context> tls;
    // A port of -1 turns HTTPS off, so no certificate or TLS context is made. Without --cert a
    // certificate is generated.
    if (options.HttpsPort >= 0) {
        certificate = options.CertFile.empty() ? ServerCertificate::Generate()
                                               : ServerCertificate::Load(options.CertFile, options.KeyFile);
        tls.emplace(asio::ssl::context::tls_server);
        tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
            | asio::ssl::context::no_sslv3 | asio::ssl::context::single_dh_use);
        certificate->Install(tls->native_handle());
    }

    RequestHandler handler(options.JournalFile.empty() ? Journal() : Journal(options.JournalFile));
    if (!options.ScenarioFile.empty()) {
        // Only parse errors are prefixed with the scenario's file name; a read failure from
        // ReadFile already names the file.
        try {
            handler.SetScenario(Scenario::Parse(ReadFile(options.ScenarioFile)));
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error("scenario " + options.ScenarioFile + ": " + e.what());
        }
    }

    asio::io_context io(1);
    SimServer server(io, handler, tls ? &*tls : nullptr);
    std::string lines;
    // Describe shows the bound endpoint, so a port of 0 is printed as the port actually taken.
    if (options.HttpsPort >= 0)
        lines += "yazarkasa-sim: https "
            + Describe(server.ListenHttps({ bind, static_cast<unsigned short>(options.HttpsPort) })) + "\n";
    if (options.HttpPort >= 0)
        lines += "yazarkasa-sim: http "
            + Describe(server.ListenHttp({ bind, static_cast<unsigned short>(options.HttpPort) })) + "\n";
    if (certificate)
        lines += "yazarkasa-sim: certificate sha256 " + certificate->Sha256Hex() + "\n";
    server.WatchSignals();
    if (options.WatchStdin)
        server.WatchStdin();
    lines += "yazarkasa-sim: ready\n";
    // The lines are written in one flush only after every listener is bound and the watchers
    // armed, so a reader that sees "ready" can connect at once.
    std::cout << lines << std::flush;

    // run_for returns every 200 ms so the deadline can be checked. The io_context stops by itself
    // once nothing is left to do, so the loop also ends when every session has finished after a
    // stop.
    while (!io.stopped()) {
        io.run_for(std::chrono::milliseconds(200));
        if (server.Stopping() && std::chrono::steady_clock::now() > server.StopDeadline())
            io.stop();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // This comes first, so that no output is written before the streams are prepared.
    PrepareStandardStreams();
    try {
        const SimOptions options = ParseOptions(CommandLineArguments(argc, argv));
        if (options.Help) {
            std::cout << HelpText();
            return 0;
        }
        return Run(options);
    } catch (const UsageError& e) {
        std::cerr << "yazarkasa-sim: " << e.Message << "\n";
        return 2;
    } catch (const boost::system::system_error& e) {
        std::cerr << "yazarkasa-sim: cannot listen: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "yazarkasa-sim: " << e.what() << "\n";
        return 1;
    }
}
