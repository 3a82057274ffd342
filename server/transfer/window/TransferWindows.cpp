/*
 * Builds the callbacks that open the picture and branch stock windows modally; each lambda keeps
 * its own copy of the interaction, so the callbacks stay usable after the caller's reference is
 * gone.
 */
#include "transfer/window/TransferWindows.h"

#include "transfer/window/UFDStore.h"
#include "transfer/window/Uimg.h"

namespace kv::server::transfer {

TransferDialogs transferDialogs(const Interaction& interaction)
{
    TransferDialogs dialogs;
    dialogs.pictures = [interaction](QWidget* parent, TransferController& transfer) {
        TFrmimg pictures(transfer, parent);
        interaction.modalRunner->run(pictures);
    };
    dialogs.branchStock = [interaction](QWidget* parent, TransferController& transfer) {
        TFrmFDStore stock(transfer, interaction, parent);
        interaction.modalRunner->run(stock);
    };
    return dialogs;
}

} // namespace kv::server::transfer
