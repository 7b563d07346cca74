import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import DownloadOutlinedIcon from '@mui/icons-material/DownloadOutlined';
import ExpandMoreIcon from '@mui/icons-material/ExpandMore';
import { IconButton, Menu, MenuItem, Tooltip } from '@mui/material';
import { saveAs } from 'file-saver';
import { useState, type MouseEvent, type ReactNode } from 'react';
import toast from 'react-hot-toast';
import { useAppSelector } from '../../../../data/hooks';
import { siteUrl } from '../../../../data/settings';
import { actionButtonStyle } from '../actionBarStyles';
import {
  buildHighlightsText,
  buildMapMarkdown,
  buildQuestionsText,
  flowchartOf,
} from './exportTexts';
import { exportFileBase, highlightsFileName, safeFileName } from './fileNames';
import { pngBytes, renderMermaidToPng } from './mermaidPng';
import { mapPdfBlob } from './mapPdf';
import { buildHighlightsPdf, buildQuestionsPdf, type PdfConstructor } from './pdfExports';

type Exported = 'map' | 'highlights' | 'questions';

const menuPaper = {
  sx: {
    backgroundColor: 'rgba(28, 28, 28, 0.98)',
    border: '1px solid rgba(255, 255, 255, 0.15)',
    borderRadius: 1,
    '& .MuiMenuItem-root': {
      fontSize: 13,
      color: 'rgba(255, 255, 255, 0.9)',
      '&:hover': { backgroundColor: 'rgba(255, 255, 255, 0.1)' },
    },
  },
};

/** The product's public web domain, printed in every document's footer. */
function siteDomain(): string {
  try {
    return new URL(siteUrl).host;
  } catch {
    return siteUrl;
  }
}

async function loadPdf(): Promise<PdfConstructor> {
  return (await import('jspdf')).jsPDF;
}

function ExportMenu({
  label,
  tooltip,
  icon,
  children,
}: {
  label: string;
  tooltip: string;
  icon: ReactNode;
  children: (close: () => void) => ReactNode;
}) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const close = () => setAnchor(null);
  return (
    <>
      <Tooltip title={tooltip}>
        <IconButton
          aria-label={label}
          aria-haspopup="menu"
          aria-expanded={anchor ? 'true' : undefined}
          sx={actionButtonStyle}
          onClick={(event: MouseEvent<HTMLElement>) => setAnchor(event.currentTarget)}
        >
          {icon}
          <ExpandMoreIcon sx={{ fontSize: 14, ml: '-4px' }} />
        </IconButton>
      </Tooltip>
      <Menu
        anchorEl={anchor}
        open={!!anchor}
        onClose={close}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
        transformOrigin={{ vertical: 'top', horizontal: 'right' }}
        slotProps={{ paper: menuPaper }}
      >
        {children(close)}
      </Menu>
    </>
  );
}

/** The Copy and Download menus of the open resource's analysis. */
export function ExportMenus({
  showCopy,
  showDownload,
}: {
  showCopy: boolean;
  showDownload: boolean;
}) {
  const resource = useAppSelector((state) => state.resources.currentResource);
  const analysis = useAppSelector((state) => state.resources.currentAnalysis);
  const questions = useAppSelector((state) => state.resources.currentQuestionAnalysis);
  const base = exportFileBase(resource?.title);
  const header = { title: resource?.title || 'export', link: resource?.link };

  const copy = async (text: string, what: Exported, close: () => void) => {
    if (!text) {
      toast.error(`No ${what} to copy`);
      return;
    }
    close();
    try {
      await navigator.clipboard.writeText(text);
      toast.success(`Copied ${what}`);
    } catch {
      toast.error('Failed to copy');
    }
  };

  /** The map's flowchart rendered to PNG, under a loading toast that the outcome replaces. */
  const renderMap = async (failure: string) => {
    const markdown = buildMapMarkdown(resource, analysis);
    if (!markdown) {
      toast.error('No map data to export');
      return null;
    }
    const id = toast.loading('Rendering diagram…');
    try {
      return { id, image: await renderMermaidToPng(flowchartOf(markdown)) };
    } catch {
      toast.error(failure, { id });
      return null;
    }
  };

  const downloadMapPng = async () => {
    const rendered = await renderMap('Failed to download map');
    if (!rendered) return;
    try {
      const bytes = pngBytes(rendered.image.dataUrl);
      saveAs(new Blob([bytes as BlobPart], { type: 'image/png' }), safeFileName(`${base}.png`));
      toast.success('Map downloaded as PNG', { id: rendered.id });
    } catch {
      toast.error('Failed to download map', { id: rendered.id });
    }
  };

  const downloadMapPdf = async () => {
    const rendered = await renderMap('Failed to download map PDF');
    if (!rendered) return;
    try {
      const pdf = await mapPdfBlob(
        { header, image: rendered.image, siteDomain: siteDomain() },
        loadPdf,
      );
      saveAs(pdf, safeFileName(`${base}-map.pdf`));
      toast.success('Map downloaded as PDF', { id: rendered.id });
    } catch {
      toast.error('Failed to download map PDF', { id: rendered.id });
    }
  };

  const downloadHighlightsPdf = async () => {
    if (!analysis || (analysis.hierarchy?.branches ?? []).length === 0) {
      toast.error('No highlights available to export');
      return;
    }
    try {
      const doc = buildHighlightsPdf(await loadPdf(), header, analysis, siteDomain());
      doc.save(highlightsFileName(base, new Date()));
      toast.success('Highlights downloaded as PDF');
    } catch {
      toast.error('Failed to download highlights');
    }
  };

  const downloadQuestionsPdf = async () => {
    if (!questions) {
      toast.error('No questions to export');
      return;
    }
    try {
      const doc = buildQuestionsPdf(await loadPdf(), header, questions, siteDomain());
      doc.save(safeFileName(`${base}-questions.pdf`));
      toast.success('Questions downloaded as PDF');
    } catch {
      toast.error('Failed to download questions');
    }
  };

  const download = (run: () => Promise<void>, close: () => void) => () => {
    close();
    void run();
  };

  return (
    <>
      {showCopy && (
        <ExportMenu
          label="Copy options"
          tooltip="Copy"
          icon={<ContentCopyIcon sx={{ fontSize: 18 }} />}
        >
          {(close) => [
            <MenuItem
              key="map"
              onClick={() => void copy(buildMapMarkdown(resource, analysis), 'map', close)}
            >
              Copy map
            </MenuItem>,
            <MenuItem
              key="highlights"
              onClick={() =>
                void copy(buildHighlightsText(resource, analysis), 'highlights', close)
              }
            >
              Copy highlights
            </MenuItem>,
            <MenuItem
              key="questions"
              onClick={() => void copy(buildQuestionsText(resource, questions), 'questions', close)}
            >
              Copy questions
            </MenuItem>,
          ]}
        </ExportMenu>
      )}
      {showDownload && (
        <ExportMenu
          label="Download options"
          tooltip="Download"
          icon={<DownloadOutlinedIcon sx={{ fontSize: 20 }} />}
        >
          {(close) => [
            <MenuItem key="png" onClick={download(downloadMapPng, close)}>
              Download map (.png)
            </MenuItem>,
            <MenuItem key="map" onClick={download(downloadMapPdf, close)}>
              Download map (PDF)
            </MenuItem>,
            <MenuItem key="highlights" onClick={download(downloadHighlightsPdf, close)}>
              Download highlights (PDF)
            </MenuItem>,
            <MenuItem key="questions" onClick={download(downloadQuestionsPdf, close)}>
              Download questions (PDF)
            </MenuItem>,
          ]}
        </ExportMenu>
      )}
    </>
  );
}
