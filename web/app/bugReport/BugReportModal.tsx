import { type FormEvent, useState } from 'react';
import toast from 'react-hot-toast';
import { useAppSelector } from '../../data/hooks';
import { selectCurrentUser } from '../../data/users/userSlice';
import { BugReportService } from './BugReportService';

interface BugReportModalProps {
  isOpen: boolean;
  onClose: () => void;
}

/**
 * The bug-report dialog. It stays mounted while closed, so the description
 * and the picture survive closing and reopening.
 */
export function BugReportModal({ isOpen, onClose }: BugReportModalProps) {
  const currentUser = useAppSelector(selectCurrentUser);
  const [description, setDescription] = useState('');
  const [screenshot, setScreenshot] = useState<string | null>(null);

  if (!isOpen) return null;

  const capture = async () => {
    try {
      const { default: html2canvas } = await import('html2canvas');
      const canvas = await html2canvas(document.body);
      setScreenshot(canvas.toDataURL('image/png'));
    } catch {
      toast.error('Failed to capture screenshot');
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    try {
      await BugReportService.submit({
        description,
        screenshot,
        userEmail: currentUser?.email || 'Anonymous',
        userAgent: navigator.userAgent,
        timestamp: new Date().toISOString(),
        url: window.location.href,
      });
      toast.success('Bug report submitted successfully!');
      onClose();
    } catch {
      toast.error('Failed to submit bug report');
    }
  };

  return (
    <div className="bug-report-overlay">
      <div className="bug-report-modal">
        <h2>Report a Bug</h2>
        <form onSubmit={submit}>
          <textarea
            value={description}
            onChange={(event) => setDescription(event.target.value)}
            placeholder="Describe the bug..."
            required
          />
          <button type="button" onClick={() => void capture()}>
            Capture Screenshot
          </button>
          {screenshot && (
            <div className="screenshot-preview">
              <img src={screenshot} alt="Screenshot preview" />
            </div>
          )}
          <div className="button-group">
            <button type="submit">Submit</button>
            <button type="button" onClick={onClose}>
              Cancel
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
