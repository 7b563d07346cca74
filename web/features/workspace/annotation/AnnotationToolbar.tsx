import Tooltip from '@mui/material/Tooltip';
import type { ReactNode } from 'react';
import { FaFont, FaMousePointer, FaRedo, FaSignOutAlt, FaSquare, FaUndo } from 'react-icons/fa';
import { FiArrowUpRight } from 'react-icons/fi';
import { annotationColors, AnnotationTool } from './annotationTypes';

export interface AnnotationToolbarProps {
  tool: AnnotationTool;
  onToolChange: (tool: AnnotationTool) => void;
  color: string;
  onColorChange: (color: string) => void;
  onUndo: () => void;
  canUndo: boolean;
  onRedo: () => void;
  canRedo: boolean;
  /** "Erase all": empties the marks and both stacks. */
  onExitEdit: () => void;
}

const tools: { tool: AnnotationTool; label: string; icon: ReactNode }[] = [
  { tool: AnnotationTool.NONE, label: 'Select Tool', icon: <FaMousePointer /> },
  { tool: AnnotationTool.ARROW, label: 'Arrow Tool', icon: <FiArrowUpRight /> },
  { tool: AnnotationTool.RECTANGLE, label: 'Rectangle Tool', icon: <FaSquare /> },
  { tool: AnnotationTool.TEXT, label: 'Text Tool (or double-click anywhere)', icon: <FaFont /> },
];

/** Tools, colours, undo and redo, and "Erase all", in one row above the screenshot. */
export default function AnnotationToolbar({
  tool,
  onToolChange,
  color,
  onColorChange,
  onUndo,
  canUndo,
  onRedo,
  canRedo,
  onExitEdit,
}: AnnotationToolbarProps) {
  return (
    <div className="annotation-toolbar inline" role="toolbar" aria-label="Annotation tools">
      <div className="toolbar-section">
        {tools.map((entry) => (
          <Tooltip key={entry.tool} title={entry.label}>
            <button
              type="button"
              className={`toolbar-button${tool === entry.tool ? ' active' : ''}`}
              aria-label={entry.label}
              aria-pressed={tool === entry.tool}
              onClick={() => onToolChange(entry.tool)}
            >
              {entry.icon}
            </button>
          </Tooltip>
        ))}
      </div>
      <div className="toolbar-section">
        <div className="color-options">
          {annotationColors.map((value) => (
            <Tooltip key={value} title={value}>
              <button
                type="button"
                className={`color-option${color === value ? ' active' : ''}`}
                aria-label={value}
                aria-pressed={color === value}
                style={{ backgroundColor: value }}
                onClick={() => onColorChange(value)}
              />
            </Tooltip>
          ))}
        </div>
      </div>
      <div className="toolbar-section">
        <Tooltip title="Undo last change">
          <span>
            <button
              type="button"
              className="toolbar-button"
              aria-label="Undo last change"
              disabled={!canUndo}
              onClick={onUndo}
            >
              <FaUndo />
            </button>
          </span>
        </Tooltip>
        <Tooltip title="Redo last change">
          <span>
            <button
              type="button"
              className="toolbar-button"
              aria-label="Redo last change"
              disabled={!canRedo}
              onClick={onRedo}
            >
              <FaRedo />
            </button>
          </span>
        </Tooltip>
      </div>
      <div className="toolbar-section">
        <Tooltip title="Exit Edit Mode" describeChild>
          <button type="button" className="toolbar-button exit-button" onClick={onExitEdit}>
            <FaSignOutAlt />
            <span>Erase all</span>
          </button>
        </Tooltip>
      </div>
    </div>
  );
}
