import ChatBubbleIcon from '@mui/icons-material/ChatBubble';
import CloseIcon from '@mui/icons-material/Close';
import Dialog from '@mui/material/Dialog';
import IconButton from '@mui/material/IconButton';
import Typography from '@mui/material/Typography';
import { chatWidgetId, demoVideoHost, demoVideoId } from '../../data/settings';
import {
  chatWidgetReady,
  loadChatWidget,
  openChatWithMessage,
} from '../../shared/support/chatWidget';
import './account.css';

interface ProductDemoDialogProps {
  open: boolean;
  onClose: () => void;
}

/**
 * "Book a call": closes the dialog, then opens the support chat with the
 * message "book call", loading the widget first when it is not loaded yet.
 */
export function bookCall(onClose: () => void): void {
  onClose();
  setTimeout(() => {
    if (!chatWidgetReady()) {
      try {
        loadChatWidget(chatWidgetId);
      } catch {
        return;
      }
      setTimeout(() => openChatWithMessage('book call'), 1000);
    } else {
      openChatWithMessage('book call');
    }
  }, 100);
}

/** The embed address of the demo video. */
export function demoVideoUrl(): string {
  return `${demoVideoHost}/embed/${encodeURIComponent(demoVideoId)}?hide_owner=true&hide_share=true&hide_title=true&hideEmbedTopBar=true`;
}

/** The product demo: the demo video, and "Book a call" through the support chat. */
export function ProductDemoDialog({ open, onClose }: ProductDemoDialogProps) {
  return (
    <Dialog
      open={open}
      onClose={onClose}
      maxWidth={false}
      fullWidth
      className="product-demo-dialog"
      aria-labelledby="product-demo-dialog-title"
      slotProps={{
        paper: {
          sx: {
            background: '#2A2438',
            borderRadius: '16px',
            maxWidth: '90vw',
            maxHeight: '90vh',
            width: '100%',
          },
        },
      }}
    >
      <div className="demo-dialog-header">
        <Typography
          variant="h6"
          component="h2"
          id="product-demo-dialog-title"
          className="demo-header-text"
        >
          Product Demo
        </Typography>
        <div className="demo-header-actions">
          <button type="button" className="demo-book-call" onClick={() => bookCall(onClose)}>
            <ChatBubbleIcon sx={{ fontSize: '1.1rem' }} aria-hidden="true" />
            <span className="demo-book-call-link">Book a call</span>
          </button>
          <IconButton
            size="small"
            className="demo-close-button"
            aria-label="Close"
            onClick={onClose}
          >
            <CloseIcon />
          </IconButton>
        </div>
      </div>
      <div className="demo-dialog-content">
        <div className="demo-video-frame">
          <iframe
            title="Product demo video"
            src={demoVideoUrl()}
            allowFullScreen
            allow="autoplay"
            sandbox="allow-scripts allow-same-origin allow-presentation"
          />
        </div>
      </div>
    </Dialog>
  );
}
