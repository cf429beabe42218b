/*
 * Turns the command-line arguments into SimOptions and supplies the usage text. ParseOptions walks
 * the arguments once, accepting each long option either as "--name value" or as "--name=value",
 * and converts port values through ParsePort. When the walk ends, it checks the combinations of
 * options, except when help was asked for. Every refusal is a UsageError whose message names the
 * option concerned.
 */
#include "SimOptions.h"

#include <charconv>

namespace orvento::sim {

namespace {

int ParsePort(const std::string& option, const std::string& text)
{
    // Both spellings switch a listener off. Any other negative number is refused below.
    if (text == "off" || text == "-1")
        return -1;
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The number must take up the whole text and fit the range: "80x" fails the end check, "65536"
    // fails the range, and "-2" parses and is then refused as below 0. Port 0 passes, meaning a
    // free port is picked.
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        throw UsageError { option + " wants a port from 0 to 65535, -1 or off, not \"" + text + "\"" };
    return port;
}

} // namespace

SimOptions ParseOptions(const std::vector<std::string>& args)
{
    SimOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split at their first '=': "--bind=::1" gives the
        // name "--bind" and the value "::1". A short form such as "-h=x" is not split and is
        // reported as unknown.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Without an inline value the next argument is consumed as the value, verbatim, even when
        // it starts with "--": "--journal --help" sets the journal file to "--help". Advancing i
        // here keeps the loop from reading that argument again as an option.
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw UsageError { name + " needs a value" };
            return args[++i];
        };
        // Flags refuse an inline value, so "--help=yes" is an error and not a request for help.
        const auto flag = [&] {
            if (inlineValue)
                throw UsageError { name + " takes no value" };
        };

        if (name == "--help" || name == "-h") {
            flag();
            options.Help = true;
        } else if (name == "--bind") {
            // A repeated option simply overwrites the value given earlier, and the last one wins.
            options.Bind = value();
        } else if (name == "--https-port") {
            // The port is converted as soon as it is seen, so a bad port is reported even if a
            // later argument would have been refused too.
            options.HttpsPort = ParsePort(name, value());
        } else if (name == "--http-port") {
            options.HttpPort = ParsePort(name, value());
        } else if (name == "--cert") {
            options.CertFile = value();
        } else if (name == "--key") {
            options.KeyFile = value();
        } else if (name == "--scenario") {
            options.ScenarioFile = value();
        } else if (name == "--journal") {
            options.JournalFile = value();
        } else if (name == "--allow-remote") {
            flag();
            options.AllowRemote = true;
        } else if (name == "--watch-stdin") {
            flag();
            options.WatchStdin = true;
        } else {
            // The message quotes the argument as given, including any "=value" part.
            throw UsageError { "unknown option \"" + args[i] + "\" (see --help)" };
        }
    }
    // Help skips the checks below, so "--help" works together with otherwise conflicting options.
    if (options.Help)
        return options;
    // Giving only one of the two files is refused, because a certificate cannot be loaded without
    // its key.
    if (options.CertFile.empty() != options.KeyFile.empty())
        throw UsageError { "--cert and --key go together" };
    // At least one listener must stay on. With both ports set to -1 or off, there is nothing to
    // serve.
    if (options.HttpsPort < 0 && options.HttpPort < 0)
        throw UsageError { "both listeners are off; nothing to do" };
    return options;
}

std::string HelpText()
{
    // The text is a raw string literal, so its quotes and layout print exactly as written,
    // starting right after the opening parenthesis.
    return R"(yazarkasa-sim: a stand-in for the Pavo payment recorder (yazarkasa), for tests and integrators.

Usage:
  yazarkasa-sim [--bind ADDR] [--https-port N] [--http-port N] [--cert FILE --key FILE]
                [--scenario FILE] [--journal FILE] [--allow-remote] [--watch-stdin] [--help]

Options:
  --bind ADDR        address to listen on (default 127.0.0.1; ::1 works too). An address that is not
                     loopback is refused unless --allow-remote is also given.
  --allow-remote     allow a --bind address that is not loopback. The control paths /_sim/... still
                     answer only peers on loopback.
  --https-port N     HTTPS listener port (default 4567); 0 picks a free port; -1 or off switches it off.
  --http-port N      plain HTTP listener port (default 4568); 0 picks a free port; -1 or off switches it off.
  --cert FILE        PEM certificate (chain) to serve over HTTPS; needs --key. Without them a new
  --key FILE         self-signed certificate is made at every start.
  --scenario FILE    scenario file (JSON, see below) loaded at start.
  --journal FILE     append every request received and every reply made to FILE as JSON lines,
                     flushed per line.
  --watch-stdin      stop when standard input reaches end of file (lets a test harness that dies take
                     the simulator with it).
  --help             this text.

Start-up lines on standard output, one each, flushed, in this order:
  yazarkasa-sim: https 127.0.0.1:<port>          (when HTTPS is on)
  yazarkasa-sim: http 127.0.0.1:<port>           (when HTTP is on)
  yazarkasa-sim: certificate sha256 <hex>        (SHA-256 of the served certificate's DER; when HTTPS is on)
  yazarkasa-sim: ready

Device endpoints (POST, JSON body opening with "TransactionHandle"; reply frame HasError, ErrorCode,
Message, Data):
  /Pairing           pairs; Data null.
  /CompleteSale      checks Sale (RefererApp, AddedSaleItems, PaymentInformations); Data holds Id,
                     SaleNumber, SaleUid and FinancialDocuments with a rising InvoiceNo.
  /CancelSale        needs Sale.InvoiceNo (not empty).
  /QueryReport       needs ReportData.ReportType XReport or ZReport.
  /PerformBatchEod   batch end-of-day.
  /RebootDevice      reboot request.
  /PaymentMediators  Data holds PaymentMediators, a list of {Id, Name}.
A body that is not valid JSON, or lacks the TransactionHandle object, is refused with HasError true.

Control paths (either listener, loopback peers only):
  POST /_sim/scenario   body: a scenario; replaces the queued rules.
  POST /_sim/reset      clears the rules and the counters (sale ids, invoice numbers).

Scenario: {"rules":[{"endpoint":NAME,"count":N,"action":ACTION,...}, ...]}
  endpoint  Pairing, CompleteSale, CancelSale, QueryReport, PerformBatchEod, RebootDevice,
            PaymentMediators, or "*" for any of them.
  count     how many of the next requests to that endpoint the rule answers (default 1).
  Rules are consumed in order: a request takes the first rule left that matches its endpoint.
  Actions:
    device-error    HasError true with "code" (string or number) and "message".
    no-invoice      CompleteSale succeeds without an invoice number (FinancialDocuments empty);
                    other endpoints answer normally.
    two-documents   CompleteSale succeeds with two financial documents, each with its own rising
                    InvoiceNo and DocumentNo: first a "Bilgi Fişi" (Type Id 1), then the
                    "e-Arşiv Fatura" (Type Id 2); other endpoints answer normally.
    not-found-text  status 404, text/plain body "Not Found".
    status          "status" (e.g. 500, 503) with "reason" (default: the usual phrase), text body.
    not-json        status 200 with the non-JSON "body" (default an HTML page).
    delay           wait "ms" milliseconds, then answer normally.
    drop            close the connection without a reply (the request is not carried out).
    complete-drop   carry the request out (a sale is completed and takes its numbers), then close
                    the connection without the reply.
    complete-late   carry the request out, then hold the reply until the client stops waiting and
                    closes the connection (its time limit; at most 180 s), and only then answer.
    redirect        "status" (default 307) with "location".
    reply           any reply: "status" (200), "reason", "contentType", "body". When contentType
                    names a charset other than UTF-8, the body is converted to it: ISO-8859-9,
                    windows-1254, ISO-8859-1, US-ASCII, UTF-16, UTF-32 (LE/BE too).
  // comments are allowed in scenario files.

Journal: one JSON object per request, including /_sim/ requests, numbered from 1 in "n":
  {"time":"2026-03-05T14:07:09.042","n":1,"method":"POST","target":"/Pairing",
   "headers":[["Host","127.0.0.1:4568"],["Content-type","application/json"],...],"body":"...","tls":false}
  time is local; headers are in arrival order with their case as received; bytes of the body that are
  not valid UTF-8 are written as U+FFFD.
  And one per reply made (not for drop), with the number of its request:
  {"time":"2026-03-05T14:07:09.050","n":1,"status":200,"body":"...","delivered":true}
  time is when the reply went out; delivered is true when the client was still connected, took the
  whole reply and then closed the connection without resetting it (or sent its next request); the
  line is written once that is known. complete-drop and complete-late give delivered false.

SIGINT (Ctrl+C) or SIGTERM: stop accepting, finish the requests in progress (at most 5 seconds), exit 0.
)";
}

} // namespace orvento::sim
