import CloseIcon from '@mui/icons-material/Close';
import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import IconButton from '@mui/material/IconButton';
import Typography from '@mui/material/Typography';
import { useEffect, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { discountCode } from '../../data/billing/promotion';
import './account.css';

interface DiscountDialogProps {
  open: boolean;
  onClose: () => void;
}

/** How long the copy button shows that the code was copied. */
export const copiedForMs = 2000;

/** The first-year discount on Pro, with its code to copy and the way to the pricing page. */
export function DiscountDialog({ open, onClose }: DiscountDialogProps) {
  const navigate = useNavigate();
  const [copied, setCopied] = useState(false);
  const mounted = useRef(true);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(copiedTimer.current);
    };
  }, []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(discountCode);
    } catch {
      return;
    }
    if (!mounted.current) return;
    setCopied(true);
    toast.success('Discount code copied!');
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), copiedForMs);
  };

  const goTo = (path: string) => {
    onClose();
    navigate(path);
  };

  return (
    <Dialog
      open={open}
      onClose={onClose}
      maxWidth="sm"
      fullWidth
      className="discount-dialog"
      aria-labelledby="discount-dialog-title"
      slotProps={{ paper: { sx: { background: '#2A2438', borderRadius: '16px' } } }}
    >
      <div className="dialog-header">
        <Typography variant="h6" component="h2" id="discount-dialog-title" className="header-text">
          <span role="img" aria-label="party">
            🎉
          </span>{' '}
          Special Discount
        </Typography>
        <IconButton size="small" className="close-button" aria-label="Close" onClick={onClose}>
          <CloseIcon />
        </IconButton>
      </div>
      <div className="dialog-content">
        <Typography variant="h2" component="p" className="discount-amount">
          50% OFF
        </Typography>
        <Typography variant="h6" component="p" className="discount-subtitle">
          PRO Plan - First Year! 🎉
        </Typography>
        <div className="code-container">
          <Typography variant="h5" component="span" className="code-text">
            {discountCode}
          </Typography>
          <IconButton
            size="small"
            className={copied ? 'copy-button copied' : 'copy-button'}
            aria-label="Copy discount code"
            onClick={() => void copy()}
          >
            <ContentCopyIcon fontSize="small" />
          </IconButton>
        </div>
        <Typography variant="body1" className="terms-text">
          *Limited time offer for our first customers!
        </Typography>
        <div className="action-buttons">
          <Button
            variant="contained"
            className="apply-button"
            onClick={() => goTo(`/upgrade?discount=${encodeURIComponent(discountCode)}`)}
          >
            Apply Discount
          </Button>
        </div>
        <button type="button" className="view-all-plans-link" onClick={() => goTo('/upgrade')}>
          View All Plans
        </button>
      </div>
    </Dialog>
  );
}
