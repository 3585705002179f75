/*
 * Imports a guide by running one XSLT stylesheet over the whole of it for each channel. For each
 * channel element the import adds a Sender row, builds a stylesheet around the channel's id, loads
 * its output into a second document and appends TVDaten rows from the programmes found there. The
 * stylesheet and extract documents are shared by all turns of the loop and refilled in each.
 * Clearing the tables and filling them belong together: the work ends in a commit, or in a
 * rollback when a write failed.
 */
#include "tests/tvguide/import/channel_stylesheet.h"

#include "tvguide/import/guide_tree_import.h"
#include "tvguide/import/programme_rows.h"

namespace tvguide {
namespace {

using common::XmlDocument;
using common::XmlNode;
using common::XmlNodeList;

// An XPath 1.0 string literal of any text.
std::string XPathLiteral(std::string_view text) {
  // XPath 1.0 literals have no escapes, so the text goes between quotes of the kind it lacks: it's
  // is written in double quotes.
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  std::string literal = "concat(";
  size_t start = 0;
  bool first = true;
  // Cuts the text at each apostrophe: the runs between go in single quotes, the apostrophes in
  // double quotes. For a'b"c this gives concat('a', "'", 'b"c').
  while (start <= text.size()) {
    const size_t quote = text.find('\'', start);
    const size_t end = quote == std::string_view::npos ? text.size() : quote;
    // A text that starts with an apostrophe has an empty run there, which adds no argument.
    if (end > start) {
      literal += first ? "" : ", ";
      literal += "'" + std::string(text.substr(start, end - start)) + "'";
      first = false;
    }
    if (quote == std::string_view::npos) break;
    literal += first ? "" : ", ";
    literal += "\"'\"";
    first = false;
    start = quote + 1;
  }
  return literal + ")";  // both quote kinds occur, so there are at least two arguments
}

// Text as the value of a double-quoted attribute.
std::string EscapeAttribute(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      // An XML parser turns a raw tab or line end in an attribute value into a space, and the id
      // would no longer match. Character references survive.
      case '\t':
        escaped += "&#9;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      case '\r':
        escaped += "&#13;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string ChannelStylesheet(std::string_view channel_id) {
  std::string text = "<?xml version='1.0' encoding='UTF-8'?>";
  text += "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version='1.0'>";
  text += "<xsl:template match=\"tv\">";
  text += "<xsl:for-each select=\"channel\">";
  // In the inner loop the context node is a programme, so the channel's id is kept in a variable.
  // A channel without an id gives an empty node-set, which equals no string, not even the empty
  // one.
  text += "<xsl:variable name=\"channel-id\" select=\"@id\"/>";
  text += "<xsl:if test=\"" + EscapeAttribute("$channel-id = " + XPathLiteral(channel_id)) + "\">";
  text += "<tv generator-info-name=\"my listings generator\">";
  text += "<xsl:copy-of select=\".\"/>";
  text += "<xsl:for-each select=\"/tv/programme\">";
  text += "<xsl:if test=\"@channel = $channel-id\">";
  text += "<xsl:copy-of select=\".\"/>";
  text += "</xsl:if>";
  text += "</xsl:for-each></tv></xsl:if></xsl:for-each></xsl:template></xsl:stylesheet>";
  return text;
}

void ExtractChannelDocument(const XmlDocument& guide, XmlDocument& stylesheet_document,
                            XmlDocument& channel_document, std::string_view channel_id) {
  stylesheet_document.LoadXml(ChannelStylesheet(channel_id));
  channel_document.LoadXml(guide.TransformNode(stylesheet_document.DocumentElement()));
}

void ImportChannelProgrammes(GuideDatabase& database, const XmlDocument& channel_document,
                             int32_t channel_index, common::Clock& clock) {
  Recordset recordset = OpenQuery(database, "Select * from TVDaten", kDynaset);
  ImportProgrammeList(recordset,
                      channel_document.DocumentElement().GetElementsByTagName("programme"),
                      channel_index, clock);
  recordset.Close();
}

ImportFault ImportGuideThroughStylesheets(platform::FileSystem& files, common::Clock& clock,
                                          const std::string& guide_path,
                                          const std::string& database_path) {
  XmlDocument guide;
  // The guide is read before the database is opened, so an unusable guide leaves the old rows
  // alone.
  if (!ReadGuideDocument(files, guide, guide_path)) {
    return files.IsRegularFile(guide_path) ? ImportFault::kGuideUnusable
                                           : ImportFault::kGuideMissing;
  }
  GuideDatabase database = OpenGuideDatabase(database_path);
  if (!database.IsOpen()) return ImportFault::kDatabaseUnusable;
  ClearGuideTables(database);
  Recordset senders = OpenQuery(database, "Select * from Sender", kDynaset);
  XmlDocument stylesheet_document;
  XmlDocument channel_document;
  const XmlNodeList channels = guide.DocumentElement().GetElementsByTagName("channel");
  for (int32_t i = 0; i < channels.Length(); ++i) {
    const XmlNode channel = channels.Item(i);
    AddSenderRow(senders, i, channel);
    ExtractChannelDocument(guide, stylesheet_document, channel_document,
                           channel.GetAttribute("id"));
    ImportChannelProgrammes(database, channel_document, i, clock);
  }
  senders.Close();
  // Write failures are looked at once, after the last row. The rollback then brings back the rows
  // that the clearing removed.
  if (database.write_failure() != WriteFailure::kNone) {
    const ImportFault fault = ImportFaultOf(database.write_failure());
    database.Rollback();
    return fault;
  }
  return ImportFaultOf(database.Commit());
}

}  // namespace tvguide
