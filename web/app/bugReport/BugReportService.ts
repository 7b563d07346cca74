import { bugReportUrl } from '../../data/settings';

export interface BugReport {
  description: string;
  screenshot: string | null;
  userEmail: string;
  userAgent: string;
  timestamp: string;
  url: string;
}

export class BugReportService {
  /** Sends one report; resolves on a 2xx answer and fails on anything else. */
  static async submit(report: BugReport): Promise<void> {
    const response = await fetch(new URL(bugReportUrl, window.location.origin), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(report),
    });
    if (!response.ok) throw new Error('Failed to submit bug report');
  }
}
