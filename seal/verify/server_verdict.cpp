/*
 * Runs one exchange with a seal server verify page and sorts the outcome into ExchangeFailed,
 * Accepted or Rejected. show_rejection then shows a rejection to the user.
 */
#include "seal/verify/server_verdict.h"

#include "platform/codepage/codepage.h"
#include "seal/include/pelorfin.h"
#include "seal/messages/message_sink.h"
#include "seal/server/seal_http_client.h"
#include "seal/server/seal_server_pages.h"

namespace seal::verify {

ServerVerdict ask_seal_server(std::string_view page, std::string_view body) {
  server::SealExchange exchange = server::exchange_with_page(page, body);
  ServerVerdict verdict;
  if (exchange.status != 0) {
    verdict.status = exchange.status;
    return verdict;
  }
  // A zero status with no reply is still counted as a failed exchange, never as a verdict.
  if (!exchange.reply) {
    verdict.status = CSS_ERR_SERVER_CONNECTION;
    return verdict;
  }
  verdict.reply = std::move(*exchange.reply);
  if (server::reply_is_success(verdict.reply)) {
    verdict.kind = ServerVerdict::Kind::Accepted;
  } else {
    verdict.kind = ServerVerdict::Kind::Rejected;
    verdict.message = server::reply_failure_message(verdict.reply);
  }
  return verdict;
}

void show_rejection(const ServerVerdict& verdict, std::string_view title) {
  // The server's message is GBK and is converted to UTF-8 before display. Without a message, the
  // fixed fallback text is shown.
  const std::string text = verdict.message ? platform::gbk_to_utf8(*verdict.message) : std::string(kNoServerMessage);
  messages::show_message(text, title, messages::kWarningBoxStyle);
}

}  // namespace seal::verify
