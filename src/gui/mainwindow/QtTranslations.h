// Qt's own texts (message-box and dialog buttons, file dialogs, the edit context menu) in Chinese, to go
// with the program's texts, which are Chinese whatever the system's locale says.
#pragma once

namespace brellis {

// Installs Qt's Chinese translations on the running application, once; later calls change nothing. True
// when Qt's base translation was found and installed. Call it after the application object exists and
// before the first window opens.
bool InstallQtTranslations();

} // namespace brellis
