// SPDX-License-Identifier: LGPL-2.1-or-later
// Logins: the line logged for a wrong one.
#include <gst/rtsp-server/rtsp-server.h>

#include <string>

#include "serve/server.h"

namespace zep3d::serve {
namespace {

std::string ClientAddress(GstRTSPClient* client) {
    GstRTSPConnection* connection = gst_rtsp_client_get_connection(client);
    const gchar* ip = connection != nullptr ? gst_rtsp_connection_get_ip(connection) : nullptr;
    return ip != nullptr ? ip : "an unknown address";
}

// A wrong login: the answer is 401 to a request that carried credentials (a first request
// without them is only asked to log in). Logged with the client's address, never what it sent.
void OnSendMessage(GstRTSPClient* client, GstRTSPContext* context, GstRTSPMessage* message,
                   gpointer data) {
    if (gst_rtsp_message_get_type(message) != GST_RTSP_MESSAGE_RESPONSE) return;
    GstRTSPStatusCode code = GST_RTSP_STS_OK;
    if (gst_rtsp_message_parse_response(message, &code, nullptr, nullptr) != GST_RTSP_OK ||
        code != GST_RTSP_STS_UNAUTHORIZED) {
        return;
    }
    if (context == nullptr || context->request == nullptr) return;
    gchar* credentials = nullptr;
    if (gst_rtsp_message_get_header(context->request, GST_RTSP_HDR_AUTHORIZATION, &credentials,
                                    0) != GST_RTSP_OK) {
        return;
    }
    // A client may try again on the same connection: one line per connection.
    if (g_object_get_data(G_OBJECT(client), "zep3d-serve-refused") != nullptr) return;
    g_object_set_data(G_OBJECT(client), "zep3d-serve-refused", GINT_TO_POINTER(1));
    const Output& output = *static_cast<const Output*>(data);
    output.log("refused a login from " + ClientAddress(client) +
               ": wrong user name or password (401)");
}

}  // namespace

void Server::OnClientConnected(GstRTSPServer*, GObject* client, gpointer self) {
    g_signal_connect(client, "send-message", G_CALLBACK(OnSendMessage),
                     &static_cast<Server*>(self)->output_);
}

}  // namespace zep3d::serve
