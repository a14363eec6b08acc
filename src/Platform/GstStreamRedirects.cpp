/*
 * Keeps the program's own HTTP source as the only one for http and https addresses, and decides
 * which of the redirects it stops at get followed. noteAnswer keeps the latest answer of each
 * source in m_answers. When the same source later fails, follow takes that answer out. It checks
 * that the answer was to the item's current location, with a redirect status and a single
 * Location, and counts hops per item in m_followed before resolving the target through UrlSession.
 * location then gives that target for later fetches, and refetch posts a redirect error on the
 * source so the playbin opens the item again from there.
 */
#include "GstStreamRedirects.h"

#include "Networking/UrlSession.h"
#include "Platform/GstHttpSource.h"
#include "Platform/QueuePlayer.h"

#include <gst/gst.h>

#include <algorithm>
#include <mutex>

namespace {

// Matches by factory name alone; a null factory is never the guarded one.
bool isGuarded(GstElementFactory *factory)
{
    return factory && qstrcmp(GST_OBJECT_NAME(factory), GstHttpSource::FactoryName) == 0;
}

// Only source factories whose protocol list names http or https, compared without case; a factory
// listing no protocols is not counted.
bool readsHttp(GstElementFactory *factory)
{
    if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC)
        return false;
    const gchar *const *protocols = gst_element_factory_get_uri_protocols(factory);
    for (; protocols && *protocols; ++protocols) {
        if (g_ascii_strcasecmp(*protocols, "http") == 0 || g_ascii_strcasecmp(*protocols, "https") == 0)
            return true;
    }
    return false;
}

// The one Location of an answer's headers, whatever case its name was sent
// in; none when there is none or more than one.
QByteArray locationOf(const GstStructure *response)
{
    // Each field named Location in any case counts, even one without a string value, and the last
    // string value is kept; two of them, e.g. Location and location, give an empty result, which
    // follow refuses.
    QByteArray location;
    int found = 0;
    for (int i = 0; i < gst_structure_n_fields(response); ++i) {
        const char *name = gst_structure_nth_field_name(response, guint(i));
        if (g_ascii_strcasecmp(name, "Location") != 0)
            continue;
        ++found;
        // Repeated, the header is a list.
        if (const char *value = gst_structure_get_string(response, name))
            location = value;
    }
    return found == 1 ? location : QByteArray();
}

} // namespace

void GstStreamRedirects::removeOtherHttpSources()
{
    // The registry is process-wide, so the removal runs once however often this is called; listing
    // at GST_RANK_NONE skips no source factory by rank.
    static std::once_flag once;
    std::call_once(once, [] {
        GstRegistry *registry = gst_registry_get();
        GList *factories = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SRC, GST_RANK_NONE);
        for (GList *entry = factories; entry; entry = entry->next) {
            auto *factory = GST_ELEMENT_FACTORY(entry->data);
            // The list holds its own references to the factories, so removing one from the
            // registry while walking the list leaves its entries valid until the list is freed.
            if (readsHttp(factory) && !isGuarded(factory))
                gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(factory));
        }
        gst_plugin_feature_list_free(factories);
    });
}

QUrl GstStreamRedirects::location(const QueuePlayerItemPtr &item) const
{
    // Without a followed redirect this is the item's own URL; after each follow it is the latest
    // target.
    for (const Followed &followed : m_followed) {
        if (followed.item.lock() == item)
            return followed.location;
    }
    return item->url();
}

void GstStreamRedirects::noteAnswer(GstMessage *headers)
{
    // A field missing from the message leaves status 0, an empty request or an empty location, and
    // follow then refuses the answer.
    Answer answer;
    answer.source = GST_MESSAGE_SRC(headers);
    const GstStructure *fields = gst_message_get_structure(headers);
    guint status = 0;
    if (fields && gst_structure_get_uint(fields, "http-status-code", &status))
        answer.status = int(status);
    if (const char *uri = fields ? gst_structure_get_string(fields, "uri") : nullptr)
        answer.request = QUrl::fromEncoded(uri);
    const GValue *response = fields ? gst_structure_get_value(fields, "response-headers") : nullptr;
    if (response && GST_VALUE_HOLDS_STRUCTURE(response))
        answer.location = locationOf(gst_value_get_structure(response));
    // The current item's source and the next one's may answer at the same
    // time; none but the latest of each matters.
    m_answers.removeIf([&answer](const Answer &noted) { return noted.source == answer.source; });
    // At most MaxItems answers are kept, the oldest dropped first, so answers that no error
    // follows can't pile up.
    if (m_answers.size() == QueuePlayer::MaxItems)
        m_answers.removeFirst();
    m_answers.append(answer);
}

bool GstStreamRedirects::follow(const QueuePlayerItemPtr &item, GstMessage *error)
{
    // The matched answer is removed whether or not it is followed, so a second error from the same
    // source finds none and gives false.
    const auto noted = std::find_if(m_answers.cbegin(), m_answers.cend(),
        [error](const Answer &answer) { return answer.source == GST_MESSAGE_SRC(error); });
    if (noted == m_answers.cend())
        return false;
    const Answer answer = *noted;
    m_answers.erase(noted);
    // The answer must be to where the item is fetched from now: after one hop from A to B, an
    // answer to A is stale and refused.
    if (!item || answer.request != location(item) || !UrlSession::isRedirect(answer.status)
        || answer.location.isEmpty())
        return false;

    // Pruning expired entries first keeps m_followed from growing with items that are gone.
    m_followed.removeIf([](const Followed &followed) { return followed.item.expired(); });
    auto known = std::find_if(m_followed.begin(), m_followed.end(),
        [&item](const Followed &followed) { return followed.item.lock() == item; });
    // The first followed redirect records hops 1, so once RedirectLimit redirects have been
    // followed for the item, the next one is refused.
    if (known != m_followed.end() && known->hops >= UrlSession::RedirectLimit)
        return false;
    QUrl target;
    // redirectTarget resolves the Location against the current location; its TransportError is
    // taken as a refusal and gives false, not passed on.
    try {
        target = UrlSession::redirectTarget(location(item), answer.location);
    } catch (const TransportError &) {
        return false;
    }
    if (known == m_followed.end())
        m_followed.append({item, target, 1});
    else
        *known = {item, target, known->hops + 1};
    return true;
}

void GstStreamRedirects::refetch(GstMessage *error, const QUrl &location)
{
    // playbin takes an error that names a "redirect-location" as a redirect
    // of the item it opens, and swallows it.
    GstElement *source = GST_ELEMENT(GST_MESSAGE_SRC(error));
    // The error is posted as the source's own; the new message takes over details, while reason is
    // copied into it, so only reason is freed here.
    GError *reason = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, "Redirected");
    GstStructure *details = gst_structure_new(
        "redirect", "redirect-location", G_TYPE_STRING, location.toEncoded().constData(), nullptr);
    gst_element_post_message(
        source, gst_message_new_error_with_details(GST_OBJECT(source), reason, nullptr, details));
    g_error_free(reason);
}
