/*
 * Implements the new verb. Exactly one of --template and --sample chooses the starting content,
 * which goes into a fresh store and is written to the -o file. A template is fetched through
 * TemplateService, and its callback result is awaited in a local event loop. A template that
 * cannot be had ends the run with the list of built-in ids.
 */
#include "cli.h"
#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/io/orgtemplate.h"
#include "host/net/templateservice.h"

#include <QEventLoop>

namespace tavelo::cli {

namespace {

constexpr char kUsage[] = "Usage: tavelo new (--template ID | --sample) -o OUT.org\n";

void printTemplateIds(QTextStream &out)
{
    out << "Built-in templates:";
    for (const auto &meta : builtinTemplateMetas())
        out << " " << meta.id;
    out << "\n";
}

} // namespace

int runNew(const QStringList &args, Io &io)
{
    const QCommandLineOption templateOption(QStringLiteral("template"),
                                            QStringLiteral("The template to start from."),
                                            QStringLiteral("ID"));
    const QCommandLineOption sampleOption(QStringLiteral("sample"),
                                          QStringLiteral("Start from the sample data."));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Write to OUT.org."),
                                          QStringLiteral("OUT.org"));
    // The built-in ids are rendered into a string once so they can close the help text; the same
    // list is printed again to standard error when a template is not found.
    QString templateIds;
    QTextStream ids(&templateIds);
    printTemplateIds(ids);
    ids.flush();
    const CommandLine spec{
        "new",
        QString::fromLatin1(kUsage),
        QStringLiteral(
            "\nCreates a document from a template (from the template service when one is\n"
            "configured, else built in) or from the sample data.\n")
            + templateIds,
        {templateOption, sampleOption, outputOption},
        0,
        0};
    QCommandLineParser parser;
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    const QString output = parser.value(outputOption);
    const QString templateId = parser.value(templateOption);
    const bool sample = parser.isSet(sampleOption);
    // Requires -o and exactly one source. sample equals !templateId.isEmpty() precisely when both
    // or neither are given, e.g. --sample --template x gives true == true. An empty --template
    // value counts as not given.
    if (output.isEmpty() || sample == !templateId.isEmpty()) {
        io.err << kUsage;
        return kExitUsage;
    }

    OrgStore store;
    store.newFile();
    if (sample) {
        loadSampleData(store);
    } else {
        TemplateService service;
        std::optional<OrgTemplate> orgTemplate;
        // The callback stores the result and quits the loop, so exec returns once the fetch has
        // answered; an empty result means no template.
        QEventLoop loop;
        service.fetchTemplate(templateId, [&](std::optional<OrgTemplate> t) {
            orgTemplate = std::move(t);
            loop.quit();
        });
        loop.exec();
        if (!orgTemplate) {
            io.err << "tavelo new: no template '" << templateId << "'\n";
            printTemplateIds(io.err);
            return kExitFailure;
        }
        // The template is applied to the store that newFile just reset, so the written document
        // holds only the template's content.
        applyTemplate(store, *orgTemplate, QString());
    }
    return writeOrgOutput(output, store.data(), store.versions(), io) ? kExitOk : kExitFailure;
}

} // namespace tavelo::cli
