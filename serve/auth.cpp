// SPDX-License-Identifier: LGPL-2.1-or-later
// Who may watch.
#include "serve/auth.h"

#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <cstring>

namespace zep3d::serve {
namespace {

// The role every login's token gives (and TLS's without a login), which the mounts let watch.
constexpr const char* kViewerRole = "viewer";

std::string ClientAddress(GstRTSPClient* client) {
    GstRTSPConnection* connection = gst_rtsp_client_get_connection(client);
    const gchar* ip = connection != nullptr ? gst_rtsp_connection_get_ip(connection) : nullptr;
    return ip != nullptr ? ip : "an unknown address";
}

// A wrong login: the answer is 401 to a request that carried credentials (a first request
// without them is only asked to log in).
bool IsRefusedLogin(GstRTSPContext* context, GstRTSPMessage* message) {
    if (gst_rtsp_message_get_type(message) != GST_RTSP_MESSAGE_RESPONSE) return false;
    GstRTSPStatusCode code = GST_RTSP_STS_OK;
    if (gst_rtsp_message_parse_response(message, &code, nullptr, nullptr) != GST_RTSP_OK ||
        code != GST_RTSP_STS_UNAUTHORIZED) {
        return false;
    }
    if (context == nullptr || context->request == nullptr) return false;
    gchar* credentials = nullptr;
    return gst_rtsp_message_get_header(context->request, GST_RTSP_HDR_AUTHORIZATION,
                                       &credentials, 0) == GST_RTSP_OK;
}

// Logs a wrong login with the client's address, never what it sent.
void OnSendMessage(GstRTSPClient* client, GstRTSPContext* context, GstRTSPMessage* message,
                   gpointer data) {
    if (!IsRefusedLogin(context, message)) return;
    // A client may try again on the same connection: one line per connection.
    if (g_object_get_data(G_OBJECT(client), "zep3d-serve-refused") != nullptr) return;
    g_object_set_data(G_OBJECT(client), "zep3d-serve-refused", GINT_TO_POINTER(1));
    const Output& output = *static_cast<const Output*>(data);
    output.log("refused a login from " + ClientAddress(client) +
               ": wrong user name or password (401)");
}

void OnClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer output) {
    g_signal_connect(client, "send-message", G_CALLBACK(OnSendMessage), output);
}

bool LoadCertificate(GstRTSPAuth* auth, const Options& options, std::string& error) {
    GError* tlsError = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(
        options.tlsCert.c_str(), options.tlsKey.c_str(), &tlsError);
    if (certificate == nullptr) {
        error = "cannot load the TLS certificate " + options.tlsCert + " and key " +
                options.tlsKey + ": " + tlsError->message;
        g_error_free(tlsError);
        return false;
    }
    gst_rtsp_auth_set_tls_certificate(auth, certificate);
    g_object_unref(certificate);
    return true;
}

void AddBasicLogin(GstRTSPAuth* auth, const std::string& user, const std::string& password,
                   GstRTSPToken* token) {
    gchar* basic = gst_rtsp_auth_make_basic(user.c_str(), password.c_str());
    gst_rtsp_auth_add_basic(auth, basic, token);
    std::fill(basic, basic + strlen(basic), '\0');  // it holds the password, only encoded
    g_free(basic);
}

void AddLogin(GstRTSPAuth* auth, const Options& options, const std::string& password,
              GstRTSPToken* token) {
    gst_rtsp_auth_add_digest(auth, options.user.c_str(), password.c_str(), token);
    if (options.tlsCert.empty()) {
        gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
        return;
    }
    // Basic sends the password itself: only inside TLS.
    AddBasicLogin(auth, options.user, password, token);
    gst_rtsp_auth_set_supported_methods(
        auth, static_cast<GstRTSPAuthMethod>(GST_RTSP_AUTH_BASIC | GST_RTSP_AUTH_DIGEST));
}

}  // namespace

bool UsesAuth(const Options& options) {
    return !options.user.empty() || !options.tlsCert.empty();
}

GstRTSPAuth* NewAuth(const Options& options, const std::optional<std::string>& password,
                     std::string& error) {
    GstRTSPAuth* auth = gst_rtsp_auth_new();
    if (!options.tlsCert.empty() && !LoadCertificate(auth, options, error)) {
        g_object_unref(auth);
        return nullptr;
    }
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING,
                                             kViewerRole, nullptr);
    if (options.user.empty()) {
        gst_rtsp_auth_set_default_token(auth, token);  // TLS for everyone, no login
    } else {
        AddLogin(auth, options, *password, token);
    }
    gst_rtsp_token_unref(token);
    return auth;
}

void PermitViewers(GstRTSPMediaFactory* factory) {
    gst_rtsp_media_factory_add_role(factory, kViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                    G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                    G_TYPE_BOOLEAN, TRUE, nullptr);
}

void LogRefusedLogins(GstRTSPServer* server, const Output& output) {
    // The handler only reads `output`: GObject's user data has no const.
    g_signal_connect(server, "client-connected", G_CALLBACK(OnClientConnected),
                     const_cast<Output*>(&output));
}

}  // namespace zep3d::serve
